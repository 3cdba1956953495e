// What other members send is checked before it reaches a shared document:
// one update that cannot be decoded, or one that would nest a rich document
// deeper than the bundle reads, must not make the document unreadable for
// good. Yjs cannot take an update back once applied, so a rich update that
// adds elements is first tried on a copy of the document.

import * as Y from 'yjs';

import { MAX_DEPTH, TOO_DEEP, kindOf } from './schema.js';
import { FRAGMENT_NAME } from './yxml.js';

export const MALFORMED = 'malformed';

function describe(error) {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

// The bytes of a base64 update that Yjs can decode whole, or an error text
// starting with "malformed". Decoding reads every struct and the delete set,
// so a truncated or garbled update fails here before it touches a document.
export function decodeChecked(text, decode) {
  let bytes;
  try {
    bytes = decode(text);
  } catch (error) {
    return { error: MALFORMED + ': ' + describe(error) };
  }
  let decoded;
  try {
    decoded = Y.decodeUpdate(bytes);
  } catch (error) {
    return { error: MALFORMED + ': the update cannot be decoded (' + describe(error) + ')' };
  }
  return { bytes, decoded };
}

// Throws unless `text` is an update Yjs can decode whole.
export function checkedBytes(text, decode) {
  const checked = decodeChecked(text, decode);
  if (checked.error !== undefined) throw new Error(checked.error);
  return checked.bytes;
}

function addsElements(decoded) {
  return decoded.structs.some((struct) => struct.content instanceof Y.ContentType &&
    struct.content.type instanceof Y.XmlElement);
}

// Whether updates the document holds back (waiting for ones not yet seen)
// add elements: any later update may complete them.
function waitingElements(doc) {
  const pending = doc.store.pendingStructs;
  if (pending === null) return false;
  try {
    return addsElements(Y.decodeUpdateV2(pending.update));
  } catch (error) {
    return true;
  }
}

// Throws when a block of the document lies deeper than the bundle reads
// (the depth blockFromY counts: top-level blocks 0, one more in each
// container). Walked with a list, not recursion, so that any depth is safe.
export function checkDepth(doc) {
  const pending = doc.getXmlFragment(FRAGMENT_NAME).toArray().map((el) => [el, 0]);
  while (pending.length > 0) {
    const [el, depth] = pending.pop();
    if (!(el instanceof Y.XmlElement)) continue;
    if (depth > MAX_DEPTH) throw new Error(TOO_DEEP + ': the content is nested more than ' + MAX_DEPTH + ' levels deep');
    if (kindOf(el.nodeName) !== 'container') continue;
    for (const child of el.toArray()) pending.push([child, depth + 1]);
  }
}

function copyOf(doc, extra) {
  const copy = new Y.Doc();
  Y.applyUpdate(copy, Y.encodeStateAsUpdate(doc));
  for (const bytes of extra) Y.applyUpdate(copy, bytes);
  return copy;
}

// Which of the base64 `texts` a rich document takes: {accepted: [bytes],
// skipped: [{index, error}]}, in order. The first `required` of them (a
// snapshot the rest builds on) must apply: one that cannot fails the call.
export function screenRichUpdates(doc, texts, decode, required) {
  const checked = texts.map((text) => decodeChecked(text, decode));
  const accepted = [];
  const skipped = [];
  const trial = checked.some((c) => c.error === undefined && addsElements(c.decoded)) || waitingElements(doc);
  let copy = trial ? copyOf(doc, []) : null;
  try {
    for (let i = 0; i < checked.length; i++) {
      const c = checked[i];
      let error = c.error;
      if (error === undefined && copy !== null) {
        const waiting = waitingElements(copy);
        try {
          Y.applyUpdate(copy, c.bytes);
          if (waiting || addsElements(c.decoded)) checkDepth(copy);
        } catch (failure) {
          error = describe(failure);
          if (!error.startsWith(TOO_DEEP)) error = MALFORMED + ': ' + error;
          copy.destroy();
          copy = copyOf(doc, accepted);
        }
      }
      if (error === undefined) {
        accepted.push(c.bytes);
      } else {
        if (i < required) throw new Error(error);
        skipped.push({ index: i, error });
      }
    }
  } finally {
    if (copy !== null) copy.destroy();
  }
  return { accepted, skipped };
}
