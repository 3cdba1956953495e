// The floor of the collaboration benchmarks (bench/collab_session_bench.cpp):
// the same shared-text work on yjs itself under Node, from the script
// bundle's node_modules, with the same text shapes and sizes. Writes the
// milliseconds of each piece, the median of its runs, as one JSON object:
//
//   node js/bench/collab_floor.mjs > floor.json
//   {"remote500": ..., "update6MiB": ..., "encode1MiB": ..., "encode8MiB": ...}

import * as Y from 'yjs';

const MiB = 1024 * 1024;

// Lines of the draft's shape, up to `units` UTF-16 code units.
function textOf(units) {
  const parts = [];
  let length = 0;
  for (let line = 0; length < units; ++line) {
    const text = `Line ${line} of the draft, with some words.\n`;
    parts.push(text);
    length += text.length;
  }
  return parts.join('').slice(0, units);
}

function docWith(text, clientID) {
  const doc = new Y.Doc();
  doc.clientID = clientID;
  if (text.length > 0) doc.getText('content').insert(0, text);
  return doc;
}

function median(runs, piece) {
  const times = [];
  for (let run = 0; run < runs; ++run) {
    const prepared = piece.prepare ? piece.prepare() : undefined;
    const start = process.hrtime.bigint();
    piece.run(prepared);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const base = textOf(400 * 1024);
const baseState = Y.encodeStateAsUpdate(docWith(base, 1));

// Another member's 500 keystrokes, each its own update, applied in one batch
// to a copy of the same file, with the changed text read back.
function remoteUpdates() {
  const peer = new Y.Doc();
  peer.clientID = 2;
  Y.applyUpdate(peer, baseState);
  const updates = [];
  peer.on('update', (update) => updates.push(update));
  const text = peer.getText('content');
  for (let i = 0; i < 500; ++i) text.insert(200000 + i, 'x');
  return updates;
}
const fiveHundred = remoteUpdates();

const bigUpdate = (() => {
  const doc = new Y.Doc();
  doc.clientID = 3;
  let update = null;
  doc.on('update', (u) => { update = u; });
  doc.getText('content').insert(0, textOf(6 * MiB));
  return update;
})();

const floor = {
  remote500: median(9, {
    prepare: () => {
      const doc = docWith('', 4);
      Y.applyUpdate(doc, baseState);
      return doc;
    },
    run: (doc) => {
      Y.transact(doc, () => {
        for (const update of fiveHundred) Y.applyUpdate(doc, update);
      });
      doc.getText('content').toString();
    },
  }),
  update6MiB: median(5, {
    prepare: () => new Y.Doc(),
    run: (doc) => {
      Y.applyUpdate(doc, bigUpdate);
      doc.getText('content').toString();
    },
  }),
  encode1MiB: median(9, {
    prepare: () => docWith(textOf(MiB), 5),
    run: (doc) => Buffer.from(Y.encodeStateAsUpdate(doc)).toString('base64'),
  }),
  encode8MiB: median(5, {
    prepare: () => docWith(textOf(8 * MiB), 6),
    run: (doc) => Buffer.from(Y.encodeStateAsUpdate(doc)).toString('base64'),
  }),
};

process.stdout.write(JSON.stringify(floor));
