// Checks that the bundle's states and awareness updates are what an editor
// built on the same pinned yjs and y-protocols reads and writes: the bundle
// (loaded from the build) on one side, the libraries straight from
// node_modules on the other.
//
//   node js/test/interop.mjs <built yjs_bridge.js>

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import * as Y from 'yjs';
import * as awarenessProtocol from 'y-protocols/awareness';

import { loadBundle } from './load_bundle.mjs';

const bundlePath = process.argv[2];
if (!bundlePath) {
  console.error('usage: node interop.mjs <yjs_bridge.js>');
  process.exit(2);
}
const bundle = loadBundle(bundlePath);

const packageVersion = (name) =>
  JSON.parse(readFileSync(new URL('../node_modules/' + name + '/package.json', import.meta.url), 'utf8')).version;
const b64 = (bytes) => Buffer.from(bytes).toString('base64');
const bytes = (text) => new Uint8Array(Buffer.from(text, 'base64'));
const checks = [];
const check = (name, body) => checks.push({ name, body });

check('version names the pinned libraries', () => {
  const version = bundle.call('version');
  assert.equal(version.yjs, packageVersion('yjs'));
  assert.equal(version.yProtocols, packageVersion('y-protocols'));
});

check('text: the bundle seeds and edits a Y.Text "content" that Yjs reads', () => {
  const doc = new Y.Doc();
  Y.applyUpdate(doc, bytes(bundle.call('seedState', ['Grüße \u2028 𝑥'])));
  assert.equal(doc.getText('content').toString(), 'Grüße \u2028 𝑥');

  bundle.call('open', ['t1', 'text', null, 77]);
  bundle.call('applyUpdate', ['t1', b64(Y.encodeStateAsUpdate(doc))]);
  const update = bundle.call('localEdit', ['t1', 0, 5, 'Hallo']);
  Y.applyUpdate(doc, bytes(update));
  assert.equal(doc.getText('content').toString(), 'Hallo \u2028 𝑥');

  // And the other way: an edit made by Yjs itself reaches the bundle.
  const before = Y.encodeStateVector(doc);
  doc.getText('content').insert(5, ', Welt');
  bundle.call('applyUpdate', ['t1', b64(Y.encodeStateAsUpdate(doc, before))]);
  assert.equal(bundle.call('text', ['t1']), 'Hallo, Welt \u2028 𝑥');
  assert.deepEqual(bundle.call('drainRemoteDelta', ['t1']), [[{ insert: 'Grüße \u2028 𝑥' }], [{ retain: 5 }, { insert: ', Welt' }]]);

  const whole = new Y.Doc();
  Y.applyUpdate(whole, bytes(bundle.call('encodeState', ['t1'])));
  assert.equal(whole.getText('content').toString(), 'Hallo, Welt \u2028 𝑥');
});

check('rich: the stored form becomes the XmlFragment "default" laid out by node type', () => {
  const content = {
    type: 'doc',
    content: [
      { type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text: 'Title' }] },
      {
        type: 'paragraph',
        content: [
          { type: 'text', text: 'plain ' },
          { type: 'text', text: 'bold', marks: [{ type: 'bold' }] },
          { type: 'citation', attrs: { paperIds: '1', keys: 'k', label: '[1]' } },
          { type: 'text', text: 'link', marks: [{ type: 'link', attrs: { href: 'https://e.org', target: '_blank', rel: 'noopener noreferrer nofollow', class: null, title: null } }] },
        ],
      },
      { type: 'bulletList', content: [{ type: 'listItem', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'item' }] }] }] },
      { type: 'horizontalRule' },
    ],
  };
  const doc = new Y.Doc();
  Y.applyUpdate(doc, bytes(bundle.call('plainSeedState', [JSON.stringify(content), null])));
  const fragment = doc.getXmlFragment('default');
  const [heading, paragraph, list, rule] = fragment.toArray();
  assert.equal(heading.nodeName, 'heading');
  assert.equal(heading.getAttribute('level'), 2);
  assert.equal(heading.get(0).toString(), 'Title');
  assert.equal(paragraph.nodeName, 'paragraph');
  assert.deepEqual(paragraph.get(0).toDelta(), [{ insert: 'plain ' }, { insert: 'bold', attributes: { bold: {} } }]);
  assert.equal(paragraph.get(1).nodeName, 'citation');
  assert.equal(paragraph.get(1).getAttribute('label'), '[1]');
  assert.deepEqual(paragraph.get(2).toDelta()[0].attributes.link.href, 'https://e.org');
  assert.equal(list.nodeName, 'bulletList');
  assert.equal(list.get(0).nodeName, 'listItem');
  assert.equal(list.get(0).get(0).nodeName, 'paragraph');
  assert.equal(rule.nodeName, 'horizontalRule');

  // A document written by Yjs directly opens in the bundle, and the
  // bundle's edits come back as Yjs changes of the same elements.
  const mine = new Y.Doc();
  const top = mine.getXmlFragment('default');
  const p = new Y.XmlElement('paragraph');
  const text = new Y.XmlText();
  text.insert(0, 'abc', { italic: {} });
  p.insert(0, [text]);
  top.insert(0, [p]);
  const opened = bundle.call('plainOpen', ['r1', { clientId: 88, updates: [b64(Y.encodeStateAsUpdate(mine))] }]);
  assert.deepEqual(opened.blocks, [{ type: 'paragraph', content: [{ type: 'text', text: 'abc', marks: [{ type: 'italic' }] }] }]);
  assert.equal(opened.update, '');
  const typed = bundle.call('plainTextInput', ['r1', { base: opened.revision, from: 4, to: 4, text: 'd', selection: { type: 'text', anchor: 4, head: 4 } }]);
  Y.applyUpdate(mine, bytes(typed.update));
  assert.deepEqual(top.get(0).get(0).toDelta(), [{ insert: 'abcd', attributes: { italic: {} } }]);

  // An element Yjs writes that the vocabulary lacks is refused by type.
  const alien = new Y.Doc();
  alien.getXmlFragment('default').insert(0, [new Y.XmlElement('mermaid')]);
  const refused = JSON.parse(bundle.raw('plainOpen', ['r2', { clientId: 89, updates: [b64(Y.encodeStateAsUpdate(alien))] }]));
  assert.equal(refused.ok, false);
  assert.match(refused.error, /^unsupported-schema/);
});

// What the Yjs bindings of CodeMirror and ProseMirror do with a cursor end
// they read from awareness.
const placeOf = (value, doc) => Y.createAbsolutePositionFromRelativePosition(Y.createRelativePositionFromJSON(value), doc);
const awarenessOf = (awareness) => b64(awarenessProtocol.encodeAwarenessUpdate(awareness, [awareness.clientID]));

check('awareness: the bundle writes cursors as the editor bindings do and reads theirs and the older base64', () => {
  bundle.call('open', ['a1', 'text', null, 501]);
  bundle.call('localEdit', ['a1', 0, 0, 'hello']);
  const peer = new Y.Doc();
  Y.applyUpdate(peer, bytes(bundle.call('encodeState', ['a1'])));
  const peerText = peer.getText('content');
  const peerAwareness = new awarenessProtocol.Awareness(peer);
  const update = bundle.call('encodeAwareness', ['a1', { user: { id: 'u-1', name: 'Ann', color: '#112233', colorLight: '#11223333' }, cursor: { anchor: 1, head: 3 } }]);
  awarenessProtocol.applyAwarenessUpdate(peerAwareness, bytes(update), 'test');
  const state = peerAwareness.getStates().get(501);
  assert.deepEqual(state.user, { id: 'u-1', name: 'Ann', color: '#112233' });
  assert.equal(typeof state.cursor.anchor, 'object');
  assert.equal(typeof state.cursor.head, 'object');
  assert.equal(placeOf(state.cursor.anchor, peer).index, 1);
  assert.equal(placeOf(state.cursor.head, peer).index, 3);
  assert.equal(placeOf(state.cursor.anchor, peer).type, peerText);

  // Text the peer types right at our caret goes after it, as in our editor;
  // text typed before it moves it.
  const beforeEdits = Y.encodeStateVector(peer);
  peerText.insert(3, 'XY');
  peerText.insert(0, '>');
  assert.equal(placeOf(state.cursor.anchor, peer).index, 2);
  assert.equal(placeOf(state.cursor.head, peer).index, 4);
  bundle.call('applyUpdate', ['a1', b64(Y.encodeStateAsUpdate(peer, beforeEdits))]);
  bundle.call('drainRemoteDelta', ['a1']);

  // The peer publishes a cursor as y-codemirror.next does: the relative
  // positions themselves, which awareness writes out as JSON.
  const at = (index) => Y.createRelativePositionFromTypeIndex(peerText, index);
  const publish = (cursor) => {
    peerAwareness.setLocalState({ user: { id: 'u-2', name: 'Bo', color: '#445566' }, cursor });
    const entries = bundle.call('applyAwareness', ['a1', awarenessOf(peerAwareness)]);
    const bo = entries.find((entry) => entry.user && entry.user.id === 'u-2');
    assert.ok(bo, JSON.stringify(entries));
    assert.equal(bo.user.name, 'Bo');
    return bo.cursor;
  };
  assert.equal(peerText.toString(), '>helXYlo');
  assert.deepEqual(publish({ anchor: at(6), head: at(8) }), { anchor: 6, head: 8 });
  assert.deepEqual(publish({ anchor: Y.relativePositionToJSON(at(1)), head: Y.relativePositionToJSON(at(2)) }), { anchor: 1, head: 2 });
  // A client released before the JSON form: base64 of the binary encoding.
  const old = (index) => b64(Y.encodeRelativePosition(at(index)));
  assert.deepEqual(publish({ anchor: old(2), head: old(4) }), { anchor: 2, head: 4 });
  // Both forms in one cursor.
  assert.deepEqual(publish({ anchor: old(0), head: Y.relativePositionToJSON(at(8)) }), { anchor: 0, head: 8 });

  // Cursors that cannot be placed give no cursor, never a failed call, and a
  // root type named by one is not created.
  for (const broken of [
    { anchor: 'not base64!', head: 'AA==' },
    { anchor: {}, head: {} },
    { anchor: { tname: 'elsewhere' }, head: { tname: 'elsewhere' } },
    { anchor: { item: { client: 'x', clock: 1 } }, head: { item: { client: 1, clock: -1 } } },
    { anchor: { type: { client: 7, clock: 1e300 } }, head: { assoc: 'left', tname: 'content' } },
    { anchor: 12, head: null },
    { anchor: { item: { client: 999999, clock: 0 } }, head: { item: { client: 999999, clock: 0 } } },
  ]) {
    assert.equal(publish(broken), undefined, JSON.stringify(broken));
  }
  const whole = new Y.Doc();
  Y.applyUpdate(whole, bytes(bundle.call('encodeState', ['a1'])));
  assert.deepEqual([...whole.share.keys()], ['content']);

  // Leaving clears the state on the peer.
  awarenessProtocol.applyAwarenessUpdate(peerAwareness, bytes(bundle.call('setAwarenessNull', ['a1'])), 'test');
  assert.equal(peerAwareness.getStates().has(501), false);
});

check('rich awareness: cursors are relative positions inside the XmlFragment, in both forms', () => {
  const content = { type: 'doc', content: [
    { type: 'paragraph', content: [{ type: 'text', text: 'hello' }] },
    { type: 'paragraph', content: [{ type: 'text', text: 'wo' }, { type: 'text', text: 'rld', marks: [{ type: 'bold' }] }] },
  ] };
  const seed = bundle.call('plainSeedState', [JSON.stringify(content), null]);
  bundle.call('plainOpen', ['ra', { clientId: 601, updates: [seed] }]);
  const peer = new Y.Doc();
  Y.applyUpdate(peer, bytes(seed));
  const peerAwareness = new awarenessProtocol.Awareness(peer);
  const update = bundle.call('plainEncodeAwareness', ['ra', { user: { name: 'Ann', color: '#112233' }, cursor: { anchor: 2, head: 11 } }]);
  awarenessProtocol.applyAwarenessUpdate(peerAwareness, bytes(update), 'test');
  const cursor = peerAwareness.getStates().get(601).cursor;
  const fragment = peer.getXmlFragment('default');
  assert.equal(typeof cursor.anchor, 'object');
  const anchor = placeOf(cursor.anchor, peer);
  assert.equal(anchor.type, fragment.get(0).get(0));
  assert.equal(anchor.index, 1); // rich position 2 is after "h"
  const head = placeOf(cursor.head, peer);
  assert.equal(head.type, fragment.get(1).get(0));
  assert.equal(head.index, 3); // rich position 11 is after "wor", inside the one text of mixed marks

  const inText = (block, index) => Y.createRelativePositionFromTypeIndex(fragment.get(block).get(0), index);
  const publish = (cursor) => {
    peerAwareness.setLocalState({ user: { name: 'Bo', color: '#445566' }, cursor });
    const entries = bundle.call('plainApplyAwareness', ['ra', awarenessOf(peerAwareness)]);
    return entries.find((entry) => entry.clientId === peerAwareness.clientID).cursor;
  };
  assert.deepEqual(publish({ anchor: inText(0, 5), head: inText(1, 4) }), { anchor: 6, head: 12 });
  assert.deepEqual(publish({ anchor: b64(Y.encodeRelativePosition(inText(1, 0))), head: Y.relativePositionToJSON(inText(1, 5)) }), { anchor: 8, head: 13 });
  // Between the blocks, on the fragment itself.
  assert.deepEqual(publish({ anchor: Y.createRelativePositionFromTypeIndex(fragment, 1), head: Y.createRelativePositionFromTypeIndex(fragment, 2) }), { anchor: 7, head: 14 });
});

// A y-prosemirror peer's rich document, and one of its updates adding a
// last block of blockquotes nested `levels` deep.
function richPeer(clientId) {
  const doc = new Y.Doc();
  doc.clientID = clientId;
  const top = doc.getXmlFragment('default');
  const p = new Y.XmlElement('paragraph');
  const text = new Y.XmlText();
  text.insert(0, 'kept');
  p.insert(0, [text]);
  top.insert(0, [p]);
  return doc;
}

function nestingUpdate(doc, levels) {
  const before = Y.encodeStateVector(doc);
  // Each level goes into the one already in the document: a nest built
  // before it is inserted would be integrated recursively.
  doc.transact(() => {
    const top = doc.getXmlFragment('default');
    top.insert(top.length, [new Y.XmlElement('blockquote')]);
    let inner = top.get(top.length - 1);
    for (let i = 1; i < levels; i++) {
      inner.insert(0, [new Y.XmlElement('blockquote')]);
      inner = inner.get(0);
    }
  });
  return b64(Y.encodeStateAsUpdate(doc, before));
}

check('rich: updates that cannot be applied are skipped and the document goes on from before them', () => {
  const peer = richPeer(701);
  const opened = bundle.call('plainOpen', ['s1', { clientId: 702, updates: [b64(Y.encodeStateAsUpdate(peer))], required: 1 }]);
  assert.deepEqual(opened.skipped, []);
  const base = Y.encodeStateAsUpdate(peer);
  const deep = nestingUpdate(peer, 10000);
  // Another member who had the document before the bad update.
  const peer2 = new Y.Doc();
  peer2.clientID = 703;
  Y.applyUpdate(peer2, base);
  const fine = (() => {
    const before = Y.encodeStateVector(peer2);
    peer2.getXmlFragment('default').insert(0, [new Y.XmlElement('horizontalRule')]);
    return b64(Y.encodeStateAsUpdate(peer2, before));
  })();
  const applied = bundle.call('plainApplyUpdates', ['s1', ['not base64!', deep, b64(new Uint8Array([1, 2, 3])), fine]]);
  assert.deepEqual(applied.skipped.map((s) => s.index), [0, 1, 2]);
  assert.match(applied.skipped[0].error, /^malformed/);
  assert.match(applied.skipped[1].error, /^too-deep/);
  assert.match(applied.skipped[2].error, /^malformed/);
  const blocks = JSON.parse(bundle.call('plainMaterialize', ['s1'])).content;
  assert.deepEqual(blocks.map((b) => b.type).sort(), ['horizontalRule', 'paragraph']);
  // Nesting up to the limit is a document like any other.
  const peer3 = new Y.Doc();
  peer3.clientID = 704;
  Y.applyUpdate(peer3, bytes(bundle.call('encodeState', ['s1'])));
  const atLimit = bundle.call('plainApplyUpdates', ['s1', [nestingUpdate(peer3, 65)]]);
  assert.deepEqual(atLimit.skipped, []);
  const depthOf = (node) => (node.content || []).reduce((d, child) => Math.max(d, 1 + depthOf(child)), 0);
  const stored = JSON.parse(bundle.call('plainMaterialize', ['s1'])).content;
  assert.equal(Math.max(...stored.map(depthOf)), 64);
  // Still editable from there: "kept" is the paragraph after the rule.
  const typed = bundle.call('plainTextInput', ['s1', { base: atLimit.revision, from: 2, to: 2, text: 'x', selection: { type: 'text', anchor: 2, head: 2 } }]);
  assert.notEqual(typed.update, '');
  // One level more is refused.
  const over = bundle.call('plainApplyUpdates', ['s1', [nestingUpdate(peer3, 66)]]);
  assert.match(over.skipped[0].error, /^too-deep/);
  // Also when the deep part comes first, held back until the part it builds on arrives.
  const peer4 = new Y.Doc();
  peer4.clientID = 709;
  Y.applyUpdate(peer4, bytes(bundle.call('encodeState', ['s1'])));
  const first = nestingUpdate(peer4, 30);
  const middle = Y.encodeStateVector(peer4);
  peer4.transact(() => {
    let inner = peer4.getXmlFragment('default').get(peer4.getXmlFragment('default').length - 1);
    while (inner.length > 0) inner = inner.get(0);
    for (let i = 0; i < 40; i++) {
      inner.insert(0, [new Y.XmlElement('blockquote')]);
      inner = inner.get(0);
    }
  });
  const second = b64(Y.encodeStateAsUpdate(peer4, middle));
  assert.deepEqual(bundle.call('plainApplyUpdates', ['s1', [second]]).skipped, []);
  const completing = bundle.call('plainApplyUpdates', ['s1', [first]]);
  assert.match(completing.skipped[0].error, /^too-deep/);
  const after = JSON.parse(bundle.call('plainMaterialize', ['s1'])).content;
  assert.equal(Math.max(...after.map(depthOf)), 64);

  // A snapshot the rest builds on must apply: a too-deep one fails the opening as such.
  const deepDoc = richPeer(705);
  nestingUpdate(deepDoc, 100);
  const refused = JSON.parse(bundle.raw('plainOpen', ['s2', { clientId: 706, updates: [b64(Y.encodeStateAsUpdate(deepDoc))], required: 1 }]));
  assert.equal(refused.ok, false);
  assert.match(refused.error, /^too-deep/);
  // A text document refuses a damaged update without changing.
  bundle.call('open', ['s3', 'text', null, 707]);
  bundle.call('localEdit', ['s3', 0, 0, 'abc']);
  assert.match(JSON.parse(bundle.raw('applyUpdate', ['s3', b64(new Uint8Array([1, 2, 3]))])).error, /^malformed/);
  assert.equal(bundle.call('text', ['s3']), 'abc');
});

check('awareness: removeAwareness drops the states of peers that went quiet', () => {
  bundle.call('open', ['q1', 'text', null, 801]);
  const peer = new Y.Doc();
  peer.clientID = 802;
  const peerAwareness = new awarenessProtocol.Awareness(peer);
  peerAwareness.setLocalState({ user: { name: 'Bo', color: '#445566' }, cursor: null });
  bundle.call('applyAwareness', ['q1', b64(awarenessProtocol.encodeAwarenessUpdate(peerAwareness, [802]))]);
  assert.deepEqual(bundle.call('awarenessStates', ['q1']).map((c) => c.clientId), [802]);
  bundle.call('removeAwareness', ['q1', [802, 801]]);
  assert.deepEqual(bundle.call('awarenessStates', ['q1']), []);
  // Its own state is not dropped.
  const own = bundle.call('encodeAwareness', ['q1', { user: { name: 'Me', color: '#000000' }, cursor: null }]);
  assert.notEqual(own, '');
});

let failed = 0;
for (const { name, body } of checks) {
  try {
    body();
    console.log('ok   ' + name);
  } catch (error) {
    failed += 1;
    console.log('FAIL ' + name + '\n     ' + (error && error.stack ? error.stack : error));
  }
}
process.exit(failed === 0 ? 0 : 1);
