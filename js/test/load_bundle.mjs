// Loads the built collaboration bundle into a fresh script context of its
// own, with the host functions the application's engine gives it made from
// Node's Buffer, and answers a caller of its entry point.

import { readFileSync } from 'node:fs';
import { randomFillSync } from 'node:crypto';
import vm from 'node:vm';

function arrayBufferOf(buffer) {
  return buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + buffer.byteLength);
}

export function loadBundle(path) {
  const context = {
    __quorvelRandomBytes: (count) => arrayBufferOf(randomFillSync(Buffer.alloc(count))),
    __quorvelBase64Encode: (buffer) => Buffer.from(buffer).toString('base64'),
    __quorvelBase64Decode: (text) => {
      if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text)) throw new SyntaxError('invalid base64 payload');
      return arrayBufferOf(Buffer.from(text, 'base64'));
    },
    __quorvelUtf8Encode: (text) => arrayBufferOf(Buffer.from(text, 'utf8')),
    __quorvelUtf8Decode: (buffer) => Buffer.from(buffer).toString('utf8'),
  };
  vm.createContext(context);
  vm.runInContext(readFileSync(path, 'utf8'), context, { filename: path });
  // Raw: the answer text; call: the value, or a thrown Error with the error text.
  const raw = (name, args) => context.QuorvelYjs.call(name, JSON.stringify(args));
  const call = (name, args = []) => {
    const answer = JSON.parse(raw(name, args));
    if (answer.ok !== true) {
      const error = new Error(String(answer.error));
      error.bundleError = answer.error;
      throw error;
    }
    return answer.value;
  };
  return { call, raw };
}
