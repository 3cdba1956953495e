// Runs before the bundle, in the engine's global scope. Qt's script engine is
// not a browser: Qt 6.4's lacks globalThis, and none has Web Crypto or
// TextEncoder/TextDecoder, so they are provided here over the host's native
// functions. Written in ES5 by hand because it is not lowered by Babel.
(function (global) {
  'use strict';

  if (typeof global.globalThis === 'undefined') {
    global.globalThis = global;
  }

  // Timers. Every call answers before it returns and nothing runs between
  // calls, so a timer could never fire when it asks to: y-protocols'
  // awareness only uses one to drop collaborators who went quiet and to
  // renew the local state. The application does both on its own clock (it
  // re-sends its state, and drops quiet collaborators through the call
  // removeAwareness). Timers are accepted and never run.
  var nextTimer = 1;
  var noTimer = function () { return nextTimer++; };
  var clearNothing = function () {};
  if (typeof global.setTimeout !== 'function') global.setTimeout = noTimer;
  if (typeof global.setInterval !== 'function') global.setInterval = noTimer;
  if (typeof global.clearTimeout !== 'function') global.clearTimeout = clearNothing;
  if (typeof global.clearInterval !== 'function') global.clearInterval = clearNothing;

  // The host installs its native functions before this runs; the bundle
  // cannot work without them, so their absence fails the load.
  //   __quorvelRandomBytes(count): an ArrayBuffer of `count` bytes from the
  //     operating system's secure generator (there is deliberately no
  //     Math.random fallback: document and client ids come from here);
  //   __quorvelBase64Encode(arrayBuffer), __quorvelBase64Decode(text);
  //   __quorvelUtf8Encode(text), __quorvelUtf8Decode(arrayBuffer, fatal, keepBom).
  var natives = ['__quorvelRandomBytes', '__quorvelBase64Encode', '__quorvelBase64Decode',
    '__quorvelUtf8Encode', '__quorvelUtf8Decode'];
  for (var n = 0; n < natives.length; n++) {
    if (typeof global[natives[n]] !== 'function') {
      throw new Error('The host does not provide ' + natives[n]);
    }
  }

  // The host takes ArrayBuffers, not views: a view of part of a buffer is
  // copied out.
  function bufferOf(view) {
    if (view.byteOffset === 0 && view.byteLength === view.buffer.byteLength) return view.buffer;
    return view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength);
  }

  // crypto.getRandomValues
  var cryptoObject = global.crypto;
  if (typeof cryptoObject !== 'object' || cryptoObject === null) {
    cryptoObject = {};
    global.crypto = cryptoObject;
  }
  if (typeof cryptoObject.getRandomValues !== 'function') {
    var randomBytes = global.__quorvelRandomBytes;
    var MAX_RANDOM_BYTES = 65536; // Web Crypto's limit for one request

    var isIntegerArray = function (array) {
      return array instanceof Int8Array || array instanceof Uint8Array ||
        array instanceof Uint8ClampedArray || array instanceof Int16Array ||
        array instanceof Uint16Array || array instanceof Int32Array ||
        array instanceof Uint32Array;
    };

    cryptoObject.getRandomValues = function getRandomValues(array) {
      if (!isIntegerArray(array)) {
        throw new TypeError('getRandomValues needs an integer typed array');
      }
      if (array.byteLength > MAX_RANDOM_BYTES) {
        throw new RangeError('getRandomValues can fill at most ' + MAX_RANDOM_BYTES + ' bytes');
      }
      var bytes = new Uint8Array(randomBytes(array.byteLength));
      if (bytes.length !== array.byteLength) {
        throw new Error('The secure random source answered ' + bytes.length + ' of ' +
          array.byteLength + ' bytes');
      }
      new Uint8Array(array.buffer, array.byteOffset, array.byteLength).set(bytes);
      return array;
    };
  }

  // TextEncoder and TextDecoder, UTF-8 only. Without them lib0 falls back to
  // script code that passes typed arrays to Function.prototype.apply, which
  // Qt's engine gets wrong: every string longer than 100 bytes would fail to
  // decode.
  if (typeof global.TextEncoder !== 'function') {
    var utf8Encode = global.__quorvelUtf8Encode;

    var TextEncoder = function TextEncoder() {};
    TextEncoder.prototype.encoding = 'utf-8';
    TextEncoder.prototype.encode = function encode(input) {
      return new Uint8Array(utf8Encode(input === undefined ? '' : String(input)));
    };
    // Writes the longest run of whole characters that fits.
    TextEncoder.prototype.encodeInto = function encodeInto(source, destination) {
      if (!(destination instanceof Uint8Array)) {
        throw new TypeError('encodeInto needs a Uint8Array');
      }
      var text = String(source);
      var bytes = new Uint8Array(utf8Encode(text));
      if (bytes.length <= destination.length) {
        destination.set(bytes);
        return { read: text.length, written: bytes.length };
      }
      var read = 0;
      var written = 0;
      while (read < text.length) {
        var unit = text.charCodeAt(read);
        var units = 1;
        var size = 3; // also an unpaired surrogate, written as U+FFFD
        if (unit < 0x80) {
          size = 1;
        } else if (unit < 0x800) {
          size = 2;
        } else if (unit >= 0xD800 && unit <= 0xDBFF && read + 1 < text.length &&
            (text.charCodeAt(read + 1) & 0xFC00) === 0xDC00) {
          size = 4;
          units = 2;
        }
        if (written + size > destination.length) break;
        read += units;
        written += size;
      }
      destination.set(bytes.subarray(0, written));
      return { read: read, written: written };
    };
    global.TextEncoder = TextEncoder;
  }

  if (typeof global.TextDecoder !== 'function') {
    var utf8Decode = global.__quorvelUtf8Decode;
    var UTF8_LABELS = { 'utf-8': true, 'utf8': true, 'unicode-1-1-utf-8': true };
    var SHORT_TEXT = 32;

    var TextDecoder = function TextDecoder(label, options) {
      var name = label === undefined ? 'utf-8' : String(label).trim().toLowerCase();
      if (!Object.prototype.hasOwnProperty.call(UTF8_LABELS, name)) {
        throw new RangeError('TextDecoder supports only UTF-8, not ' + label);
      }
      this.encoding = 'utf-8';
      this.fatal = !!(options && options.fatal);
      this.ignoreBOM = !!(options && options.ignoreBOM);
    };
    TextDecoder.prototype.decode = function decode(input, options) {
      if (options && options.stream) {
        throw new TypeError('TextDecoder does not support streaming here');
      }
      if (input === undefined) return '';
      var buffer;
      if (input instanceof ArrayBuffer) {
        buffer = input;
      } else if (ArrayBuffer.isView(input)) {
        buffer = bufferOf(input);
      } else {
        throw new TypeError('TextDecoder.decode needs an ArrayBuffer or a view of one');
      }
      // A short ASCII text (most of what an update carries: a keystroke, a
      // type's name) is read here: a call out to the host costs more than
      // the loop.
      var length = buffer.byteLength;
      if (length <= SHORT_TEXT) {
        var bytes = new Uint8Array(buffer);
        var text = '';
        for (var i = 0; i < length; i++) {
          var b = bytes[i];
          if (b >= 0x80) return utf8Decode(buffer, this.fatal, this.ignoreBOM);
          text += String.fromCharCode(b);
        }
        return text;
      }
      return utf8Decode(buffer, this.fatal, this.ignoreBOM);
    };
    global.TextDecoder = TextDecoder;
  }
})(Function('return this')());
