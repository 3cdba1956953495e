// Base64 (RFC 4648) for the payloads that cross the bridge. The engine has
// neither btoa/atob nor Buffer (and lib0 picks Node's Buffer outside a
// browser), and a script loop in Qt's engine needs over a second for 4 MiB,
// so the host's native codec does the work.

// Whole-buffer views pass as they are; other views are copied out, because
// the host takes an ArrayBuffer, not a view.
function bufferOf(bytes) {
  if (bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength) return bytes.buffer;
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
}

export function encode(bytes) {
  return __quorvelBase64Encode(bufferOf(bytes));
}

// Throws on anything but the standard alphabet with optional padding.
export function decode(text) {
  if (typeof text !== 'string') throw new TypeError('base64 payload must be a text');
  return new Uint8Array(__quorvelBase64Decode(text));
}
