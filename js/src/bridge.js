// The collaboration bundle's entry point. The application reaches Yjs only
// through QuorvelYjs.call(name, argsJson): `argsJson` is the JSON text of the
// argument list, and the answer is the JSON text of {ok: true, value} or
// {ok: false, error}. Every call answers synchronously and never throws.

import * as Y from 'yjs';

import { decode, encode } from './base64.js';

// The shared text inside a text document's Y.Doc. Every editor of the same
// document must use this name.
const TEXT_NAME = 'content';
const LOCAL_ORIGIN = { origin: 'local' };
const REMOTE_ORIGIN = { origin: 'remote' };
const MAX_CLIENT_ID = 2147483646;

// Open documents by the ids their callers chose.
const documents = new Map();

function textArg(args, index, what) {
  const value = args[index];
  if (typeof value !== 'string') throw new Error(what + ' must be a text');
  return value;
}

function integerArg(args, index, what) {
  const value = args[index];
  if (typeof value !== 'number' || !isFinite(value) || Math.floor(value) !== value) {
    throw new Error(what + ' must be an integer');
  }
  return value;
}

function documentArg(args) {
  const id = textArg(args, 0, 'document id');
  const entry = documents.get(id);
  if (entry === undefined) throw new Error('unknown document: ' + id);
  return entry;
}

// The updates a change to `doc` produces, as one update ('' when nothing changed).
function captureUpdate(doc, change) {
  const updates = [];
  const listener = (update) => updates.push(update);
  doc.on('update', listener);
  try {
    change();
  } finally {
    doc.off('update', listener);
  }
  if (updates.length === 0) return '';
  return encode(updates.length === 1 ? updates[0] : Y.mergeUpdates(updates));
}

const CALLS = {
  version() {
    return { yjs: __YJS_VERSION__, yProtocols: null };
  },

  // A whole state holding `text`, for a file that has no shared state yet.
  seedState(args) {
    const text = textArg(args, 0, 'text');
    const doc = new Y.Doc();
    try {
      doc.getText(TEXT_NAME).insert(0, text);
      return encode(Y.encodeStateAsUpdate(doc));
    } finally {
      doc.destroy();
    }
  },

  open(args) {
    const id = textArg(args, 0, 'document id');
    if (args[1] !== 'text') throw new Error('unsupported document kind: ' + String(args[1]));
    const clientId = integerArg(args, 3, 'clientId');
    if (clientId < 1 || clientId > MAX_CLIENT_ID) {
      throw new Error('clientId must lie between 1 and ' + MAX_CLIENT_ID);
    }
    if (documents.has(id)) throw new Error('document already open: ' + id);
    const doc = new Y.Doc();
    doc.clientID = clientId;
    documents.set(id, { doc, text: doc.getText(TEXT_NAME) });
    return { clientId: doc.clientID };
  },

  applyUpdate(args) {
    const entry = documentArg(args);
    const update = decode(textArg(args, 1, 'update'));
    Y.applyUpdate(entry.doc, update, REMOTE_ORIGIN);
    return null;
  },

  // Replaces `deleteCount` UTF-16 code units at `index` with `text`; answers
  // the update to send.
  localEdit(args) {
    const entry = documentArg(args);
    const index = integerArg(args, 1, 'index');
    const deleteCount = integerArg(args, 2, 'deleteCount');
    const text = textArg(args, 3, 'text');
    const length = entry.text.length;
    if (index < 0 || index > length) {
      throw new Error('index ' + index + ' lies outside the text of length ' + length);
    }
    if (deleteCount < 0 || deleteCount > length - index) {
      throw new Error('cannot delete ' + deleteCount + ' code units at ' + index +
        ' from a text of length ' + length);
    }
    return captureUpdate(entry.doc, () => {
      entry.doc.transact(() => {
        if (deleteCount > 0) entry.text.delete(index, deleteCount);
        if (text.length > 0) entry.text.insert(index, text);
      }, LOCAL_ORIGIN);
    });
  },

  text(args) {
    return documentArg(args).text.toString();
  },

  encodeState(args) {
    return encode(Y.encodeStateAsUpdate(documentArg(args).doc));
  },

  // Freeing a document that is not open is not an error: the caller's goal holds.
  destroy(args) {
    const id = textArg(args, 0, 'document id');
    const entry = documents.get(id);
    if (entry !== undefined) {
      documents.delete(id);
      entry.doc.destroy();
    }
    return null;
  },
};

function describe(error) {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

function failure(error) {
  return JSON.stringify({ ok: false, error });
}

function call(name, argsJson) {
  try {
    if (typeof name !== 'string' || !Object.prototype.hasOwnProperty.call(CALLS, name)) {
      return failure('unknown call: ' + String(name));
    }
    const args = typeof argsJson === 'string' ? JSON.parse(argsJson) : argsJson;
    if (!Array.isArray(args)) return failure('the arguments of ' + name + ' must be a list');
    const value = CALLS[name](args);
    return JSON.stringify({ ok: true, value: value === undefined ? null : value });
  } catch (error) {
    return failure(describe(error));
  }
}

globalThis.QuorvelYjs = { call };
