// Another member of a project editing one shared file, for the client's
// co-editing tests: it reads and writes the file's collaboration endpoint of
// the fixture service and listens to the project's event stream as the
// service's other clients would, on yjs and y-protocols straight from the
// script packages (js/node_modules), never the client's own bundle. Its
// cursors are what the Yjs bindings of CodeMirror (a text file's Y.Text
// "content") and ProseMirror (a Plain file's Y.XmlFragment "default")
// publish and read: relative positions in their JSON form, ProseMirror's
// counted over the fragment as that binding counts them.
//
//   node collab_peer.mjs <folder holding the script packages' package.json>
//
// Commands arrive on stdin, one JSON object a line, and each gets one JSON
// line on stdout with the same "id" once it is done ("error" when it failed):
//   connect {origin, api, events, writing, file, user: {id, name, color}, account?, plain?}
//     (account: whom the peer signs in as, when not user.id; plain: the file
//     is a Plain one)
//   type {index, text}, erase {index, length}             (text files)
//   insertText {block, offset, text, bold?}                (Plain: into the
//     text of top-level textblock `block`; bold marks what is inserted)
//   insertParagraph {at, text}                             (Plain: a new
//     paragraph at top-level index `at`)
//   cursor {anchor, head, base64?}  (base64: the form of clients released
//     before the JSON one, base64 of Y.encodeRelativePosition)
//   hear {payload}  (an awareness update, as if the stream announced it)
//   offline, online, sync, state, close
//   post {payload}: posts this text as an update, as a broken or hostile
//     editor would
//   flood {clients}: posts one awareness update holding that many made-up
//     collaborators
// "state" answers the peer's text (a Plain file: the text of its blocks, a
// line each) and for a Plain file its "blocks" ({type, content} as the
// stored JSON form), its queued updates and the cursors of the others it
// heard of ({id, name, form: "json" or "base64", anchor, head}).

import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

const packages = process.argv[2];
if (!packages) {
  console.error('usage: node collab_peer.mjs <js folder>');
  process.exit(2);
}
const require = createRequire(join(resolve(packages), 'package.json'));
const Y = require('yjs');
const awarenessProtocol = require('y-protocols/awareness');
const encoding = require('lib0/encoding');

const REMOTE = 'remote';
const b64 = (bytes) => Buffer.from(bytes).toString('base64');
const bytes = (text) => new Uint8Array(Buffer.from(text, 'base64'));

let peer = null;

function reply(message) {
  process.stdout.write(JSON.stringify(message) + '\n');
}

async function request(method, path, body) {
  const answer = await fetch(peer.origin + peer.api + path, {
    method,
    headers: {
      // The fixture signs a request in as the account its token names.
      Authorization: 'Bearer member:' + (peer.account ?? peer.user?.id ?? ''),
      ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  if (!answer.ok) throw new Error(method + ' ' + path + ' answered ' + answer.status + ': ' + text);
  return text === '' ? {} : JSON.parse(text);
}

function collabPath() {
  return '/writings/' + encodeURIComponent(peer.writing) + '/files/' + encodeURIComponent(peer.file) + '/collaboration';
}

function applyState(state) {
  if (typeof state.snapshot === 'string' && state.snapshot !== '') Y.applyUpdate(peer.doc, bytes(state.snapshot), REMOTE);
  for (const update of state.updates || []) {
    if (typeof update.payload !== 'string' || update.payload === '') continue;
    // An update another editor broke is passed over, as the client does.
    try {
      Y.applyUpdate(peer.doc, bytes(update.payload), REMOTE);
    } catch (error) {
      console.error('peer skipped update ' + update.seq + ': ' + error.message);
    }
  }
  if (typeof state.head_seq === 'number') peer.applied = state.head_seq;
}

// Reads and posts one after another, so updates reach the log in the order
// they were made and a read never overtakes a post.
function serial(work) {
  const run = peer.chain.then(work);
  peer.chain = run.catch(() => {});
  return run;
}

function sync() {
  return serial(async () => {
    if (!peer.online) return;
    const query = '?after=' + peer.applied + '&epoch=' + encodeURIComponent(peer.epoch);
    const state = await request('GET', collabPath() + query);
    if (state.epoch !== peer.epoch) throw new Error('the shared state has another epoch: ' + state.epoch);
    applyState(state);
  });
}

function flush() {
  return serial(async () => {
    while (peer.online && peer.queued.length > 0) {
      const body = { action: 'update', epoch: peer.epoch, payload: b64(peer.queued[0]) };
      await request('POST', collabPath(), body);
      peer.queued.shift();
    }
  });
}

function postAwareness() {
  const payload = b64(awarenessProtocol.encodeAwarenessUpdate(peer.awareness, [peer.doc.clientID]));
  return serial(() => request('POST', collabPath(), { action: 'awareness', payload }));
}

function heard(event, data) {
  if (!peer.online || data.writing_id !== peer.writing || data.file_id !== peer.file) return;
  if (event === 'writing.collab' && data.epoch === peer.epoch) {
    sync().catch((error) => console.error('peer sync: ' + error.message));
  } else if (event === 'writing.awareness' && typeof data.payload === 'string') {
    awarenessProtocol.applyAwarenessUpdate(peer.awareness, bytes(data.payload), REMOTE);
  }
}

async function listen(state) {
  const answer = await fetch(state.origin + state.events, {
    headers: { Accept: 'text/event-stream' },
    signal: state.abort.signal,
  });
  if (!answer.ok) throw new Error('the event stream answered ' + answer.status);
  const reader = answer.body.getReader();
  const decoder = new TextDecoder();
  let buffered = '';
  state.listening = true;
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    buffered += decoder.decode(value, { stream: true });
    for (let end = buffered.indexOf('\n\n'); end >= 0; end = buffered.indexOf('\n\n')) {
      const block = buffered.slice(0, end);
      buffered = buffered.slice(end + 2);
      let event = 'message';
      const data = [];
      for (const line of block.split('\n')) {
        if (line.startsWith('event:')) event = line.slice(6).trim();
        else if (line.startsWith('data:')) data.push(line.slice(5).trimStart());
      }
      if (data.length > 0) heard(event, JSON.parse(data.join('\n')));
    }
  }
}

async function connect(command) {
  close();
  const doc = new Y.Doc();
  peer = {
    origin: command.origin,
    api: command.api,
    events: command.events,
    writing: command.writing,
    file: command.file,
    user: command.user,
    // The account the peer signs in as, when it is not the one its awareness
    // state claims.
    account: command.account,
    doc,
    plain: command.plain === true,
    text: command.plain === true ? null : doc.getText('content'),
    fragment: command.plain === true ? doc.getXmlFragment('default') : null,
    awareness: new awarenessProtocol.Awareness(doc),
    queued: [],
    online: true,
    applied: 0,
    epoch: null,
    chain: Promise.resolve(),
    abort: new AbortController(),
    listening: false,
  };
  doc.on('update', (update, origin) => {
    if (origin === REMOTE) return;
    peer.queued.push(update);
  });
  // Listening first, so that nothing announced after the read is missed.
  const stream = peer;
  listen(stream).catch((error) => {
    if (!stream.abort.signal.aborted) console.error('peer stream: ' + error.message);
  });
  while (!stream.listening) await new Promise((resolve) => setTimeout(resolve, 5));
  const state = await request('GET', collabPath());
  if (state.initialized !== true) throw new Error('the file has no shared state yet');
  peer.epoch = state.epoch;
  applyState(state);
  peer.awareness.setLocalState({ user: peer.user, cursor: null });
}

function close() {
  if (peer === null) return;
  peer.abort.abort();
  peer.awareness.destroy();
  peer.doc.destroy();
  peer = null;
}

// A node's size as ProseMirror counts it: a text its length, an atom 1,
// anything else its content plus its two ends.
const ATOMS = new Set(['hardBreak', 'citation', 'horizontalRule', 'writingImage']);
function nodeSize(type) {
  if (type instanceof Y.XmlText) return type.length;
  if (ATOMS.has(type.nodeName)) return 1;
  let size = 2;
  for (const child of type.toArray()) size += nodeSize(child);
  return size;
}

// ProseMirror position -> relative position, walking the fragment the way
// y-prosemirror's absolutePositionToRelativePosition does.
function richRelative(pos) {
  const type = peer.fragment;
  if (pos === 0) return Y.createRelativePositionFromTypeIndex(type, 0, type.length === 0 ? -1 : 0);
  let n = type._first === null ? null : type._first.content.type;
  while (n !== null && type !== n) {
    if (n instanceof Y.XmlText) {
      if (n._length >= pos) return Y.createRelativePositionFromTypeIndex(n, pos, type.length === 0 ? -1 : 0);
      pos -= n._length;
      if (n._item !== null && n._item.next !== null) {
        n = n._item.next.content.type;
      } else {
        do {
          n = n._item === null ? null : n._item.parent;
          pos--;
        } while (n !== type && n !== null && n._item !== null && n._item.next === null);
        if (n !== null && n !== type) n = n._item === null ? null : n._item.next.content.type;
      }
    } else {
      const size = nodeSize(n);
      if (n._first !== null && pos < size) {
        n = n._first.content.type;
        pos--;
      } else {
        if (pos === 1 && n._length === 0 && size > 1) {
          return new Y.RelativePosition(n._item === null ? null : n._item.id, n._item === null ? Y.findRootTypeKey(n) : null, null);
        }
        pos -= size;
        if (n._item !== null && n._item.next !== null) {
          n = n._item.next.content.type;
        } else {
          if (pos === 0) {
            n = n._item === null ? n : n._item.parent;
            return new Y.RelativePosition(n._item === null ? null : n._item.id, n._item === null ? Y.findRootTypeKey(n) : null, null);
          }
          do {
            n = n._item.parent;
            pos--;
          } while (n !== type && n._item.next === null);
          if (n !== type) n = n._item.next.content.type;
        }
      }
    }
    if (n === null) throw new Error('unexpected case');
    if (pos === 0 && n.constructor !== Y.XmlText && n !== type) return Y.createRelativePositionFromTypeIndex(n._item.parent, n._item.parent.toArray().indexOf(n));
  }
  return Y.createRelativePositionFromTypeIndex(type, type._length, -1);
}

// Relative position -> ProseMirror position, as y-prosemirror's
// relativePositionToAbsolutePosition counts it.
function richAbsolute(relative) {
  const decoded = Y.createAbsolutePositionFromRelativePosition(relative, peer.doc);
  const root = peer.fragment;
  if (decoded === null || (decoded.type !== root && !Y.isParentOf(root, decoded.type._item))) return null;
  let type = decoded.type;
  let pos = 0;
  if (type.constructor === Y.XmlText) {
    pos = decoded.index;
  } else if (type._item === null || !type._item.deleted) {
    let n = type._first;
    let i = 0;
    while (i < type._length && i < decoded.index && n !== null) {
      if (!n.deleted) {
        i++;
        pos += nodeSize(n.content.type);
      }
      n = n.right;
    }
    pos += 1;
  }
  while (type !== root && type._item !== null) {
    const parent = type._item.parent;
    if (parent._item === null || !parent._item.deleted) {
      pos += 1;
      let n = parent._first;
      while (n !== null) {
        const contentType = n.content.type;
        if (contentType === type) break;
        if (!n.deleted) pos += nodeSize(contentType);
        n = n.right;
      }
    }
    type = parent;
  }
  return pos - 1;
}

function others() {
  const out = [];
  peer.awareness.getStates().forEach((state, clientId) => {
    if (clientId === peer.doc.clientID || state.cursor == null) return;
    // The JSON form as the bindings read it; the older base64 form too.
    const position = (value) => {
      const relative = typeof value === 'string'
        ? Y.decodeRelativePosition(bytes(value))
        : Y.createRelativePositionFromJSON(value);
      if (peer.plain) return richAbsolute(relative);
      const absolute = Y.createAbsolutePositionFromRelativePosition(relative, peer.doc);
      return absolute === null || absolute.type !== peer.text ? null : absolute.index;
    };
    out.push({
      id: state.user?.id ?? null,
      name: state.user?.name ?? null,
      form: typeof state.cursor.anchor === 'string' ? 'base64' : 'json',
      anchor: position(state.cursor.anchor),
      head: position(state.cursor.head),
    });
  });
  return out;
}

// The cursor end the bindings publish: the relative position itself, which
// awareness writes out as its JSON form.
function relative(index, base64) {
  const position = peer.plain ? richRelative(index) : Y.createRelativePositionFromTypeIndex(peer.text, index);
  return base64 ? b64(Y.encodeRelativePosition(position)) : position;
}

// The top-level blocks as the stored JSON form writes them (marks as the
// formatting of the text runs).
function blockJson(element) {
  const node = { type: element.nodeName };
  const content = [];
  for (const child of element.toArray()) {
    if (child instanceof Y.XmlText) {
      for (const op of child.toDelta()) {
        const text = { type: 'text', text: op.insert };
        const marks = Object.keys(op.attributes || {}).map((type) => ({ type }));
        if (marks.length > 0) text.marks = marks;
        content.push(text);
      }
    } else {
      content.push(blockJson(child));
    }
  }
  if (content.length > 0) node.content = content;
  return node;
}

function plainText(element) {
  return element.toArray()
    .map((child) => (child instanceof Y.XmlText
      ? child.toDelta().map((op) => (typeof op.insert === 'string' ? op.insert : '')).join('')
      : plainText(child)))
    .join('');
}

function textOf() {
  if (!peer.plain) return peer.text.toString();
  return peer.fragment.toArray().map((block) => plainText(block)).join('\n');
}

const commands = {
  connect,
  async type(command) {
    peer.text.insert(command.index, command.text);
    await flush();
  },
  async erase(command) {
    peer.text.delete(command.index, command.length);
    await flush();
  },
  async insertText(command) {
    const block = peer.fragment.get(command.block);
    let text = block.toArray().find((child) => child instanceof Y.XmlText);
    peer.doc.transact(() => {
      if (text === undefined) {
        text = new Y.XmlText();
        block.insert(0, [text]);
      }
      text.insert(command.offset, command.text, command.bold ? { bold: {} } : {});
    });
    await flush();
  },
  async insertParagraph(command) {
    peer.doc.transact(() => {
      const paragraph = new Y.XmlElement('paragraph');
      if (command.text) {
        const text = new Y.XmlText();
        text.insert(0, command.text);
        paragraph.insert(0, [text]);
      }
      peer.fragment.insert(command.at, [paragraph]);
    });
    await flush();
  },
  async cursor(command) {
    peer.awareness.setLocalState({
      user: peer.user,
      cursor: { anchor: relative(command.anchor, command.base64), head: relative(command.head, command.base64) },
    });
    await postAwareness();
  },
  // An awareness update as if announced: for a test that picks which one.
  async hear(command) {
    awarenessProtocol.applyAwarenessUpdate(peer.awareness, bytes(command.payload), REMOTE);
  },
  async post(command) {
    await serial(() => request('POST', collabPath(), { action: 'update', epoch: peer.epoch, payload: command.payload }));
  },
  async flood(command) {
    // y-protocols' layout: a count, then each client's id, clock and state.
    const encoder = encoding.createEncoder();
    encoding.writeVarUint(encoder, command.clients);
    for (let i = 0; i < command.clients; i++) {
      encoding.writeVarUint(encoder, 100000 + i);
      encoding.writeVarUint(encoder, 1);
      encoding.writeVarString(encoder, '{"user":{"name":"F"}}');
    }
    const payload = b64(encoding.toUint8Array(encoder));
    await serial(() => request('POST', collabPath(), { action: 'awareness', payload }));
  },
  async offline() {
    peer.online = false;
  },
  async online() {
    peer.online = true;
    await flush();
    await sync();
  },
  sync,
  async state() {
    const answer = { text: textOf(), queued: peer.queued.length, cursors: others() };
    if (peer.plain) answer.blocks = peer.fragment.toArray().map(blockJson);
    return answer;
  },
  async close() {
    close();
  },
};

const lines = createInterface({ input: process.stdin });
lines.on('line', async (line) => {
  const command = JSON.parse(line);
  try {
    const handler = commands[command.cmd];
    if (handler === undefined) throw new Error('unknown command ' + command.cmd);
    if (command.cmd !== 'connect' && peer === null) throw new Error('not connected');
    const answer = (await handler(command)) || {};
    reply({ id: command.id, ...answer });
  } catch (error) {
    reply({ id: command.id, error: String(error && error.message ? error.message : error) });
  }
});
lines.on('close', () => {
  close();
  process.exit(0);
});
reply({ ready: true, yjs: require('yjs/package.json').version });
