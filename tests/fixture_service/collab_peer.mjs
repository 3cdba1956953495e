// Another member of a project editing one shared text file, for the client's
// co-editing tests: it reads and writes the file's collaboration endpoint of
// the fixture service and listens to the project's event stream as the
// service's other clients would, on yjs and y-protocols straight from the
// script packages (js/node_modules), never the client's own bundle.
//
//   node collab_peer.mjs <folder holding the script packages' package.json>
//
// Commands arrive on stdin, one JSON object a line, and each gets one JSON
// line on stdout with the same "id" once it is done ("error" when it failed):
//   connect {origin, api, events, writing, file, user: {id, name, color}, account?}
//     (account: whom the peer signs in as, when not user.id)
//   type {index, text}, erase {index, length}, cursor {anchor, head}
//   offline, online, sync, state, close
//   post {payload}: posts this text as an update, as a broken or hostile
//     editor would
//   flood {clients}: posts one awareness update holding that many made-up
//     collaborators
// "state" answers the peer's text, its queued updates and the cursors of the
// others it heard of ({id, name, anchor, head}).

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
    text: doc.getText('content'),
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

function others() {
  const out = [];
  peer.awareness.getStates().forEach((state, clientId) => {
    if (clientId === peer.doc.clientID || state.cursor == null) return;
    const position = (text) => {
      const absolute = Y.createAbsolutePositionFromRelativePosition(Y.decodeRelativePosition(bytes(text)), peer.doc);
      return absolute === null ? null : absolute.index;
    };
    out.push({
      id: state.user?.id ?? null,
      name: state.user?.name ?? null,
      anchor: position(state.cursor.anchor),
      head: position(state.cursor.head),
    });
  });
  return out;
}

function relative(index) {
  return b64(Y.encodeRelativePosition(Y.createRelativePositionFromTypeIndex(peer.text, index)));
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
  async cursor(command) {
    peer.awareness.setLocalState({
      user: peer.user,
      cursor: { anchor: relative(command.anchor), head: relative(command.head) },
    });
    await postAwareness();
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
    return { text: peer.text.toString(), queued: peer.queued.length, cursors: others() };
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
