// The collaboration bundle's entry point. The application reaches Yjs only
// through QuorvelYjs.call(name, argsJson): `argsJson` is the JSON text of the
// argument list, and the answer is the JSON text of {ok: true, value} or
// {ok: false, error}; QuorvelYjs.callValue(name, args) is the same call with
// the list and the answer as values. Every call answers synchronously and
// never throws.

import * as Y from 'yjs';
import * as awarenessProtocol from 'y-protocols/awareness';

import { decode, encode } from './base64.js';
import { LOCAL_ORIGIN, REMOTE_ORIGIN, RichDocument, blockToY, blocksOfStored } from './rich.js';
import { checkBlocks } from './schema.js';
import { checkedBytes, decodeChecked, screenRichUpdates } from './screen.js';
import { FRAGMENT_NAME } from './yxml.js';

// The shared text inside a text document's Y.Doc. Every editor of the same
// document must use this name.
const TEXT_NAME = 'content';
const MAX_CLIENT_ID = 2147483646;

// Open documents by the ids their callers chose: {doc, text, awareness,
// undo, deltas} for text documents, {doc, rich, awareness} for rich ones.
const documents = new Map();

function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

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

function objectArg(args, index, what) {
  const value = args[index];
  if (!isObject(value)) throw new Error(what + ' must be an object');
  return value;
}

function documentArg(args) {
  const id = textArg(args, 0, 'document id');
  const entry = documents.get(id);
  if (entry === undefined) throw new Error('unknown document: ' + id);
  return entry;
}

function textDocumentArg(args) {
  const entry = documentArg(args);
  if (entry.text === undefined) throw new Error('not a text document: ' + args[0]);
  return entry;
}

function richDocumentArg(args, sharedOnly) {
  const entry = documentArg(args);
  if (entry.rich === undefined) throw new Error('not a rich document: ' + args[0]);
  if (sharedOnly && !entry.rich.shared) throw new Error('a local document has no collaborators: ' + args[0]);
  return entry;
}

function clientIdOf(value) {
  if (typeof value !== 'number' || !isFinite(value) || Math.floor(value) !== value) {
    throw new Error('clientId must be an integer');
  }
  if (value < 1 || value > MAX_CLIENT_ID) throw new Error('clientId must lie between 1 and ' + MAX_CLIENT_ID);
  return value;
}

function openFresh(id) {
  if (documents.has(id)) throw new Error('document already open: ' + id);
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

// --- awareness ---------------------------------------------------------
// The state is y-protocols' {"user": {"id", "name", "color"}, "cursor":
// {"anchor", "head"}} with each cursor end a Yjs relative position in its
// JSON form (Y.relativePositionToJSON), as the Yjs bindings of CodeMirror and
// ProseMirror publish theirs. Clients released before that wrote each end as
// the base64 of Y.encodeRelativePosition; both forms are read.

function userOf(value) {
  if (!isObject(value)) throw new Error('user must be an object');
  const user = {};
  if (value.id !== undefined && value.id !== null) {
    if (typeof value.id !== 'string') throw new Error('user id must be a text');
    user.id = value.id;
  }
  for (const name of ['name', 'color']) {
    if (typeof value[name] !== 'string') throw new Error('user ' + name + ' must be a text');
    user[name] = value[name];
  }
  return user;
}

function cursorArg(value, what) {
  if (value === undefined || value === null) return null;
  if (!isObject(value)) throw new Error(what + ' must be an object or null');
  const end = (name) => {
    const v = value[name];
    if (typeof v !== 'number' || !isFinite(v) || Math.floor(v) !== v || v < 0) {
      throw new Error(what + ' ' + name + ' must be a position');
    }
    return v;
  };
  return { anchor: end('anchor'), head: end('head') };
}

function isCount(value) {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;
}

// An item id of a relative position's JSON form: absent, or {client, clock}.
function idOf(value) {
  if (value === undefined || value === null) return { ok: true, id: null };
  if (!isObject(value) || !isCount(value.client) || !isCount(value.clock)) return { ok: false };
  return { ok: true, id: Y.createID(value.client, value.clock) };
}

// A collaborator's cursor end, in either form; null when it is neither or
// names what this document does not hold. A root type is taken by name only
// when the document already has it: looking a name up would create it.
function readRelative(value, doc) {
  if (typeof value === 'string') {
    let relative;
    try {
      relative = Y.decodeRelativePosition(decode(value));
    } catch (error) {
      return null;
    }
    return relative.tname !== null && !doc.share.has(relative.tname) ? null : relative;
  }
  if (!isObject(value)) return null;
  const type = idOf(value.type);
  const item = idOf(value.item);
  if (!type.ok || !item.ok) return null;
  let tname = null;
  if (value.tname !== undefined && value.tname !== null) {
    if (typeof value.tname !== 'string' || !doc.share.has(value.tname)) return null;
    tname = value.tname;
  }
  if (type.id === null && item.id === null && tname === null) return null;
  let assoc = 0;
  if (value.assoc !== undefined && value.assoc !== null) {
    if (typeof value.assoc !== 'number' || !Number.isSafeInteger(value.assoc)) return null;
    assoc = value.assoc;
  }
  return new Y.RelativePosition(type.id, tname, item.id, assoc);
}

function setAwareness(entry, options, toRelative) {
  const user = userOf(options.user);
  const cursor = cursorArg(options.cursor, 'cursor');
  const state = { user, cursor: null };
  if (cursor !== null) {
    state.cursor = {
      anchor: Y.relativePositionToJSON(toRelative(cursor.anchor)),
      head: Y.relativePositionToJSON(toRelative(cursor.head)),
    };
  }
  entry.awareness.setLocalState(state);
  return encode(awarenessProtocol.encodeAwarenessUpdate(entry.awareness, [entry.doc.clientID]));
}

function awarenessEntries(entry, toAbsolute) {
  const out = [];
  entry.awareness.getStates().forEach((state, clientId) => {
    if (clientId === entry.doc.clientID || !isObject(state)) return;
    const item = { clientId };
    if (isObject(state.user)) {
      const user = {};
      for (const name of ['id', 'name', 'color']) {
        if (typeof state.user[name] === 'string') user[name] = state.user[name];
      }
      item.user = user;
    }
    if (isObject(state.cursor)) {
      // One collaborator's unreadable cursor costs only that cursor.
      const place = (value) => {
        const relative = readRelative(value, entry.doc);
        if (relative === null) return null;
        try {
          return toAbsolute(relative);
        } catch (error) {
          return null;
        }
      };
      const a = place(state.cursor.anchor);
      const h = place(state.cursor.head);
      if (a !== null && h !== null) item.cursor = { anchor: a, head: h };
    }
    out.push(item);
  });
  return out;
}

function applyAwareness(entry, args, toAbsolute) {
  const payload = decode(textArg(args, 1, 'awareness update'));
  awarenessProtocol.applyAwarenessUpdate(entry.awareness, payload, REMOTE_ORIGIN);
  return awarenessEntries(entry, toAbsolute);
}

// A text cursor end keeps to the character before it, as the editor's own
// caret does: text typed by others right at the caret goes after it.
function textRelative(entry) {
  return (position) => {
    const length = entry.text.length;
    return Y.createRelativePositionFromTypeIndex(entry.text, Math.min(position, length), -1);
  };
}

function textAbsolute(entry) {
  return (relative) => {
    const abs = Y.createAbsolutePositionFromRelativePosition(relative, entry.doc);
    return abs === null || abs.type !== entry.text ? null : abs.index;
  };
}

function richRelative(entry) {
  return (position) => entry.rich.relative(Math.min(position, entry.rich.size()));
}

function richAbsolute(entry) {
  return (relative) => entry.rich.absolute(relative);
}

function deltaOps(delta) {
  return delta.map((op) => {
    if (op.insert !== undefined) return { insert: typeof op.insert === 'string' ? op.insert : '' };
    if (op.delete !== undefined) return { delete: op.delete };
    return { retain: op.retain };
  });
}

function editOptions(entry, args) {
  const options = objectArg(args, 1, 'options');
  if (options.base !== entry.rich.revision) {
    throw new Error('stale edit: made against revision ' + String(options.base) + ', the document is at ' + entry.rich.revision);
  }
  return options;
}

// Runs a rich edit and adds the update it produced to its result. A local
// document sends nothing: its updates are never encoded.
function richEdit(entry, edit) {
  let result;
  if (!entry.rich.shared) {
    result = edit();
    result.update = '';
    return result;
  }
  const update = captureUpdate(entry.doc, () => {
    result = edit();
  });
  result.update = entry.rich.shared ? update : '';
  return result;
}

function openRich(id, doc, shared) {
  const rich = new RichDocument(doc, shared);
  const entry = { doc, rich };
  if (shared) entry.awareness = new awarenessProtocol.Awareness(doc);
  documents.set(id, entry);
  return entry;
}

const CALLS = {
  version() {
    return { yjs: __YJS_VERSION__, yProtocols: __Y_PROTOCOLS_VERSION__ };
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
    const clientId = clientIdOf(args[3]);
    openFresh(id);
    const doc = new Y.Doc();
    doc.clientID = clientId;
    const text = doc.getText(TEXT_NAME);
    const entry = { doc, text, deltas: [] };
    // Every change but the local edits is queued for drainRemoteDelta.
    text.observe((event, transaction) => {
      if (transaction.origin === LOCAL_ORIGIN) return;
      entry.deltas.push(deltaOps(event.delta));
    });
    entry.undo = new Y.UndoManager(text, { trackedOrigins: new Set([LOCAL_ORIGIN]), captureTimeout: Number.MAX_SAFE_INTEGER });
    entry.awareness = new awarenessProtocol.Awareness(doc);
    documents.set(id, entry);
    return { clientId: doc.clientID };
  },

  // An update that cannot be decoded whole fails with "malformed" and
  // leaves the document as it was.
  applyUpdate(args) {
    const entry = documentArg(args);
    const update = checkedBytes(textArg(args, 1, 'update'), decode);
    Y.applyUpdate(entry.doc, update, REMOTE_ORIGIN);
    if (entry.rich !== undefined) entry.rich.refreshAfterOutsideChange();
    return null;
  },

  // What others sent since the last read, the updates among the trailing
  // arguments, applied in one transaction: one crossing and one change event
  // for all of them, where one call each paid the engine's overhead of a
  // call and Yjs's of a transaction per update. An update that cannot be
  // decoded whole is left out, named in "skipped" ({index, error}, the error
  // starting "malformed"), and the others apply as if it had not been sent.
  // Answers {skipped, deltas}: the queued changes to the text, as
  // drainRemoteDelta would answer them next (null for none).
  applyUpdates(args) {
    const entry = textDocumentArg(args);
    const accepted = [];
    const skipped = [];
    for (let i = 1; i < args.length; i++) {
      const checked = decodeChecked(textArg(args, i, 'update'), decode);
      if (checked.error !== undefined) skipped.push({ index: i - 1, error: checked.error });
      else accepted.push(checked.bytes);
    }
    if (accepted.length > 0) {
      entry.doc.transact(() => {
        for (let i = 0; i < accepted.length; i++) Y.applyUpdate(entry.doc, accepted[i], REMOTE_ORIGIN);
      }, REMOTE_ORIGIN);
    }
    const deltas = entry.deltas;
    entry.deltas = [];
    return { skipped, deltas: deltas.length === 0 ? null : deltas };
  },

  // Replaces `deleteCount` UTF-16 code units at `index` with `text`; answers
  // the update to send.
  localEdit(args) {
    const entry = textDocumentArg(args);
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

  // Several edits in one transaction, each [index, deleteCount] with its text
  // among the trailing arguments, applied in order (each index in the text as
  // the edits before it left it); answers the one update to send.
  localEdits(args) {
    const entry = textDocumentArg(args);
    const spans = args[1];
    if (!Array.isArray(spans)) throw new Error('edits must be a list');
    const edits = [];
    for (let i = 0; i < spans.length; i++) {
      const span = spans[i];
      if (!Array.isArray(span) || span.length !== 2) throw new Error('edit ' + i + ' must be [index, deleteCount]');
      edits.push({ index: integerArg(span, 0, 'index'), deleteCount: integerArg(span, 1, 'deleteCount'),
        text: textArg(args, 2 + i, 'text') });
    }
    // Checked against the lengths the edits leave before anything changes.
    let length = entry.text.length;
    for (let i = 0; i < edits.length; i++) {
      const edit = edits[i];
      if (edit.index < 0 || edit.index > length) {
        throw new Error('index ' + edit.index + ' lies outside the text of length ' + length);
      }
      if (edit.deleteCount < 0 || edit.deleteCount > length - edit.index) {
        throw new Error('cannot delete ' + edit.deleteCount + ' code units at ' + edit.index +
          ' from a text of length ' + length);
      }
      length += edit.text.length - edit.deleteCount;
    }
    return captureUpdate(entry.doc, () => {
      entry.doc.transact(() => {
        for (let i = 0; i < edits.length; i++) {
          const edit = edits[i];
          if (edit.deleteCount > 0) entry.text.delete(edit.index, edit.deleteCount);
          if (edit.text.length > 0) entry.text.insert(edit.index, edit.text);
        }
      }, LOCAL_ORIGIN);
    });
  },

  text(args) {
    return textDocumentArg(args).text.toString();
  },

  drainRemoteDelta(args) {
    const entry = textDocumentArg(args);
    const deltas = entry.deltas;
    entry.deltas = [];
    return deltas.length === 0 ? null : deltas;
  },

  undo(args) {
    const entry = textDocumentArg(args);
    return captureUpdate(entry.doc, () => entry.undo.undo());
  },

  redo(args) {
    const entry = textDocumentArg(args);
    return captureUpdate(entry.doc, () => entry.undo.redo());
  },

  stopCapturing(args) {
    const entry = documentArg(args);
    if (entry.rich !== undefined) entry.rich.undoManager.stopCapturing();
    else entry.undo.stopCapturing();
    return null;
  },

  encodeState(args) {
    return encode(Y.encodeStateAsUpdate(documentArg(args).doc));
  },

  encodeAwareness(args) {
    const entry = textDocumentArg(args);
    return setAwareness(entry, objectArg(args, 1, 'awareness'), textRelative(entry));
  },

  applyAwareness(args) {
    const entry = textDocumentArg(args);
    return applyAwareness(entry, args, textAbsolute(entry));
  },

  awarenessStates(args) {
    const entry = textDocumentArg(args);
    return awarenessEntries(entry, textAbsolute(entry));
  },

  setAwarenessNull(args) {
    const entry = documentArg(args);
    if (entry.awareness === undefined) throw new Error('a local document has no collaborators: ' + args[0]);
    entry.awareness.setLocalState(null);
    return encode(awarenessProtocol.encodeAwarenessUpdate(entry.awareness, [entry.doc.clientID]));
  },

  // Drops the states of these remote clients, as y-protocols' own timeout
  // does for peers that went quiet: the engine runs no timers, so the
  // application keeps the time (text and rich documents alike).
  removeAwareness(args) {
    const entry = documentArg(args);
    if (entry.awareness === undefined) throw new Error('a local document has no collaborators: ' + args[0]);
    const clients = args[1];
    if (!Array.isArray(clients)) throw new Error('clients must be a list');
    const remote = clients.filter((id) => typeof id === 'number' && id !== entry.doc.clientID);
    awarenessProtocol.removeAwarenessStates(entry.awareness, remote, 'timeout');
    return null;
  },

  // Freeing a document that is not open is not an error: the caller's goal holds.
  destroy(args) {
    const id = textArg(args, 0, 'document id');
    const entry = documents.get(id);
    if (entry !== undefined) {
      documents.delete(id);
      if (entry.awareness !== undefined) entry.awareness.destroy();
      if (entry.rich !== undefined) entry.rich.destroy();
      if (entry.undo !== undefined) entry.undo.destroy();
      entry.doc.destroy();
    }
    return null;
  },

  // --- rich documents ---------------------------------------------------

  plainSeedState(args) {
    const blocks = blocksOfStored(textArg(args, 0, 'content'));
    const doc = new Y.Doc();
    try {
      const fragment = doc.getXmlFragment(FRAGMENT_NAME);
      doc.transact(() => fragment.insert(0, blocks.map(blockToY)));
      return encode(Y.encodeStateAsUpdate(doc));
    } finally {
      doc.destroy();
    }
  },

  plainOpen(args) {
    const id = textArg(args, 0, 'document id');
    const options = objectArg(args, 1, 'options');
    const clientId = clientIdOf(options.clientId);
    const updates = options.updates === undefined || options.updates === null ? [] : options.updates;
    if (!Array.isArray(updates) || updates.some((u) => typeof u !== 'string')) throw new Error('updates must be a list of texts');
    // The first `required` updates (the snapshot) must apply; any later one
    // that cannot is left out and named in "skipped".
    const required = options.required === undefined ? 0 : options.required;
    if (typeof required !== 'number' || !isFinite(required) || required < 0) throw new Error('required must be a count');
    openFresh(id);
    const doc = new Y.Doc();
    doc.clientID = clientId;
    let screened;
    try {
      screened = screenRichUpdates(doc, updates, decode, required);
      for (const payload of screened.accepted) Y.applyUpdate(doc, payload, REMOTE_ORIGIN);
    } catch (error) {
      doc.destroy();
      throw error;
    }
    let entry;
    try {
      entry = openRich(id, doc, true);
    } catch (error) {
      documents.delete(id);
      doc.destroy();
      throw error;
    }
    // An empty document gets its one paragraph, sent like any local change.
    const update = captureUpdate(doc, () => {
      if (entry.rich.fragment.length === 0) {
        doc.transact(() => entry.rich.fragment.insert(0, [blockToY({ type: 'paragraph' })]), LOCAL_ORIGIN);
      }
    });
    entry.rich.refresh();
    entry.rich.undoManager.clear();
    entry.rich.selection = entry.rich.normalise({ type: 'text', anchor: 1, head: 1 });
    const snapshot = entry.rich.snapshot();
    snapshot.clientId = doc.clientID;
    snapshot.update = update;
    snapshot.skipped = screened.skipped;
    return snapshot;
  },

  plainLocalOpen(args) {
    const id = textArg(args, 0, 'document id');
    const options = objectArg(args, 1, 'options');
    let blocks = checkBlocks(options.blocks);
    if (blocks.length === 0) blocks = [{ type: 'paragraph' }];
    openFresh(id);
    const doc = new Y.Doc();
    doc.transact(() => doc.getXmlFragment(FRAGMENT_NAME).insert(0, blocks.map(blockToY)));
    const entry = openRich(id, doc, false);
    entry.rich.selection = entry.rich.normalise({ type: 'text', anchor: 1, head: 1 });
    return entry.rich.snapshot();
  },

  plainTextInput(args) {
    const entry = richDocumentArg(args);
    const options = editOptions(entry, args);
    return richEdit(entry, () => entry.rich.textInput(options));
  },

  plainPaste(args) {
    const entry = richDocumentArg(args);
    const options = editOptions(entry, args);
    return richEdit(entry, () => entry.rich.paste(options));
  },

  plainKey(args) {
    const entry = richDocumentArg(args);
    const options = editOptions(entry, args);
    return richEdit(entry, () => entry.rich.key(options));
  },

  plainCommand(args) {
    const entry = richDocumentArg(args);
    const options = editOptions(entry, args);
    return richEdit(entry, () => entry.rich.command(options));
  },

  plainUndo(args) {
    const entry = richDocumentArg(args);
    return richEdit(entry, () => entry.rich.undo());
  },

  plainRedo(args) {
    const entry = richDocumentArg(args);
    return richEdit(entry, () => entry.rich.redo());
  },

  plainApplyUpdates(args) {
    const entry = richDocumentArg(args, true);
    const updates = args[1];
    if (!Array.isArray(updates)) throw new Error('updates must be a list');
    if (updates.some((u) => typeof u !== 'string')) throw new Error('an update must be a text');
    // Updates that cannot be applied are left out, named in "skipped", and
    // the document goes on from the state before them.
    const screened = screenRichUpdates(entry.doc, updates, decode, 0);
    // What the updates change is not this client's to send: nothing answers here.
    const result = entry.rich.applyUpdates(screened.accepted);
    result.update = '';
    result.skipped = screened.skipped;
    return result;
  },

  plainSelect(args) {
    const entry = richDocumentArg(args);
    return entry.rich.select(objectArg(args, 1, 'selection'));
  },

  plainSlice(args) {
    const entry = richDocumentArg(args);
    return entry.rich.slice(objectArg(args, 1, 'range'));
  },

  plainMaterialize(args) {
    const entry = richDocumentArg(args);
    return JSON.stringify({ type: 'doc', content: entry.rich.blocks() });
  },

  plainEncodeAwareness(args) {
    const entry = richDocumentArg(args, true);
    return setAwareness(entry, objectArg(args, 1, 'awareness'), richRelative(entry));
  },

  plainApplyAwareness(args) {
    const entry = richDocumentArg(args, true);
    return applyAwareness(entry, args, richAbsolute(entry));
  },

  plainAwarenessStates(args) {
    const entry = richDocumentArg(args, true);
    return awarenessEntries(entry, richAbsolute(entry));
  },
};

function describe(error) {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

function failure(error) {
  return JSON.stringify({ ok: false, error });
}

// The call with its arguments as a value, answering {ok, value} or {ok,
// error} as an object: what the application's engine uses, so that a whole
// state crosses as a text of its own and is never written or read as JSON.
function callValue(name, args) {
  try {
    if (typeof name !== 'string' || !Object.prototype.hasOwnProperty.call(CALLS, name)) {
      return { ok: false, error: 'unknown call: ' + String(name) };
    }
    if (!Array.isArray(args)) return { ok: false, error: 'the arguments of ' + name + ' must be a list' };
    const value = CALLS[name](args);
    return { ok: true, value: value === undefined ? null : value };
  } catch (error) {
    return { ok: false, error: describe(error) };
  }
}

function call(name, argsJson) {
  if (typeof name !== 'string' || !Object.prototype.hasOwnProperty.call(CALLS, name)) {
    return failure('unknown call: ' + String(name));
  }
  let args;
  try {
    args = typeof argsJson === 'string' ? JSON.parse(argsJson) : argsJson;
  } catch (error) {
    return failure(describe(error));
  }
  const answer = callValue(name, args);
  try {
    return JSON.stringify(answer);
  } catch (error) {
    return failure(describe(error));
  }
}

globalThis.QuorvelYjs = { call, callValue };
