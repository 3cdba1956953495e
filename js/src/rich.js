// Rich block documents: a Y.XmlFragment (shared) or the same kept only here
// (local), edited through the JSON form of its top-level blocks. Every edit
// answers only the top-level blocks it changed.

import * as Y from 'yjs';

import {
  addMark, atoms, deleteBetween, docSize, inlineLength, inlineSize, mapMarks, marksAt, nodeAt, nodeSize,
  pointAt, removeMark, replaceAt, resolve, sliceInline, spliceInline, textblockNear, textblocks, textOf,
  withContent,
} from './content.js';
import { SchemaError, checkBlock, checkBlocks, checkInline, isInlineType, isMarkType, kindOf, normaliseMarks } from './schema.js';
import { FRAGMENT_NAME, blockFromY, blockToY, syncChild, syncChildren } from './yxml.js';

export const LOCAL_ORIGIN = { origin: 'local' };
export const REMOTE_ORIGIN = { origin: 'remote' };

const EMPTY_PARAGRAPH = { type: 'paragraph' };

function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function integer(value, what) {
  if (typeof value !== 'number' || !isFinite(value) || Math.floor(value) !== value) {
    throw new Error(what + ' must be an integer');
  }
  return value;
}

function textSelection(anchor, head) {
  return { type: 'text', anchor, head: head === undefined ? anchor : head };
}

// The blocks of a stored document; refuses what it cannot read.
export function blocksOfStored(content) {
  if (typeof content !== 'string') throw new Error('content must be a text');
  if (content.trim() === '') return [EMPTY_PARAGRAPH];
  let parsed;
  try {
    parsed = JSON.parse(content);
  } catch (error) {
    throw new Error('needs-browser: the content is not a stored rich document');
  }
  if (!isObject(parsed) || parsed.type !== 'doc') {
    throw new Error('needs-browser: the content is not a stored rich document');
  }
  const blocks = checkBlocks(parsed.content);
  return blocks.length > 0 ? blocks : [EMPTY_PARAGRAPH];
}

// `list` with [from, to) replaced by `items`: in place when only a few
// blocks change, so that a keystroke copies no list as long as the document
// (see blocks()); a new list otherwise, where spreading `items` as
// arguments could exceed the engine's stack.
function replaceRange(list, from, to, items) {
  // As many blocks as before (a keystroke's one block): put in place. A
  // splice gives the engine a new array as long as the list to allocate,
  // and every such allocation brings the next collection of the whole heap
  // nearer.
  if (items.length === to - from) {
    for (let i = 0; i < items.length; i++) list[from + i] = items[i];
    return list;
  }
  if (items.length > 64) return list.slice(0, from).concat(items, list.slice(to));
  list.splice.apply(list, [from, to - from].concat(items));
  return list;
}

// `items` put into `list` before `index`, moving only what follows: a new
// list as long as the document brings the engine's next collection of its
// whole heap nearer, and spreading `items` as arguments can exceed its stack.
function insertInPlace(list, index, items) {
  const k = items.length;
  const n = list.length;
  for (let i = 0; i < k; i++) list.push(undefined);
  for (let i = n - 1; i >= index; i--) list[i + k] = list[i];
  for (let i = 0; i < k; i++) list[index + i] = items[i];
}

function ySize(type) {
  if (type instanceof Y.XmlText) return type.length;
  const kind = kindOf(type.nodeName);
  if (kind === 'atom' || kind === null) return 1;
  let size = 2;
  for (const child of type.toArray()) {
    size += kind === 'textblock' && !(child instanceof Y.XmlText) ? 1 : ySize(child);
  }
  return size;
}

export class RichDocument {
  constructor(doc, shared) {
    this.doc = doc;
    this.shared = shared;
    this.fragment = doc.getXmlFragment(FRAGMENT_NAME);
    this.revision = 0;
    this.selection = textSelection(1);
    this.storedMarks = null;
    this.entries = []; // {el, json, size} per top-level block
    // Where each top-level block opens: starts[i] for every i up to
    // startsKnown, summed on demand (see startOf).
    this.starts = [0];
    this.startsKnown = 0;
    this.dirty = new Set();
    this.structural = false;
    this.fragment.observeDeep((events) => {
      for (let i = 0; i < events.length; i++) {
        let target = events[i].target;
        if (target === this.fragment) {
          this.structural = true;
          continue;
        }
        while (target !== null && target.parent !== this.fragment) target = target.parent;
        if (target !== null) this.dirty.add(target);
      }
    });
    this.undoManager = new Y.UndoManager(this.fragment, {
      trackedOrigins: new Set([LOCAL_ORIGIN]),
      captureTimeout: Number.MAX_SAFE_INTEGER,
    });
    this.rebuild();
  }

  destroy() {
    this.undoManager.destroy();
  }

  rebuild() {
    this.entries = this.fragment.toArray().map((el) => {
      const json = blockFromY(el, 0);
      return { el, json, size: nodeSize(json) };
    });
    this.list = this.entries.map((entry) => entry.json);
    this.startsKnown = 0;
    this.dirty.clear();
    this.structural = false;
  }

  // The top-level blocks. The same array until the next refresh changes it
  // in place: callers never modify it (every edit builds new lists). Qt's
  // engine runs a full collection of the whole heap for nearly every array
  // of more than a few hundred elements it allocates once the heap is
  // fragmented, so a keystroke must not copy lists as long as the document.
  blocks() {
    return this.list;
  }

  // The top-level blocks that changed since the last refresh, as one change.
  refresh() {
    if (!this.structural && this.dirty.size === 0) return [];
    const old = this.entries;
    let head;
    let to;
    let els;
    if (this.structural) {
      els = this.fragment.toArray();
      head = 0;
      while (head < old.length && head < els.length && old[head].el === els[head] && !this.dirty.has(els[head])) head++;
      let tail = 0;
      while (tail < old.length - head && tail < els.length - head &&
          old[old.length - 1 - tail].el === els[els.length - 1 - tail] && !this.dirty.has(els[els.length - 1 - tail])) tail++;
      to = old.length - tail;
      els = els.slice(head, els.length - tail);
    } else {
      // Only blocks changed inside: the range that holds them, found
      // without walking the document when the last changed block changed again.
      head = old.length;
      to = 0;
      this.dirty.forEach((el) => {
        const index = this.indexOf(el);
        if (index < 0) return;
        head = Math.min(head, index);
        to = Math.max(to, index + 1);
      });
      els = [];
      for (let i = head; i < to; i++) els.push(old[i].el);
    }
    const fresh = [];
    const jsons = [];
    for (let i = 0; i < els.length; i++) {
      const el = els[i];
      const json = blockFromY(el, 0);
      fresh.push({ el, json, size: nodeSize(json) });
      jsons.push(json);
    }
    if (head > to) head = to;
    this.lastChanged = head;
    this.dirty.clear();
    this.structural = false;
    this.entries = replaceRange(old, head, to, fresh);
    this.list = replaceRange(this.list, head, to, jsons);
    // The blocks before the change still open where they did.
    if (this.startsKnown > head) this.startsKnown = head;
    if (head === to && fresh.length === 0) return [];
    return [{ from: head, to, blocks: jsons.slice() }];
  }

  // The Y element of top-level block `index`: the cached entry's while the
  // entries are current (nothing changed since the last refresh), else the
  // fragment's, which is found by walking every block before it.
  elementAt(index) {
    if (!this.structural && this.dirty.size === 0 && index < this.entries.length) return this.entries[index].el;
    return this.fragment.get(index);
  }

  // The index of the top-level element `el` among the cached entries; -1 when none.
  indexOf(el) {
    const hint = this.lastChanged;
    if (hint !== undefined && hint < this.entries.length && this.entries[hint].el === el) return hint;
    for (let i = 0; i < this.entries.length; i++) if (this.entries[i].el === el) return i;
    return -1;
  }

  size() {
    return this.startOf(this.entries.length);
  }

  // Where top-level block `index` opens (the document's size for the index
  // past the last). The starts are summed from the cached sizes up to the
  // furthest block asked for and kept until a change reaches a block before
  // them: after a keystroke only the starts from its block on are summed
  // again, and only as far as a lookup needs them.
  startOf(index) {
    const starts = this.starts;
    let known = this.startsKnown;
    while (known < index) {
      starts[known + 1] = starts[known] + this.entries[known].size;
      known++;
    }
    this.startsKnown = known;
    return starts[index];
  }

  // The top-level block holding a position strictly inside it, with the
  // position where it opens; null between blocks. A binary search over the
  // starts, summed until one lies at or after the position.
  locate(position) {
    const count = this.entries.length;
    if (count === 0 || position <= 0) return null;
    while (this.startsKnown < count && this.starts[this.startsKnown] < position) this.startOf(this.startsKnown + 1);
    // The last block that opens before the position is the only one that can hold it.
    let lo = 0;
    let hi = Math.min(this.startsKnown, count - 1);
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid] < position) lo = mid;
      else hi = mid - 1;
    }
    const base = this.starts[lo];
    if (position > base && position < base + this.entries[lo].size) return { index: lo, base };
    return null;
  }

  // resolve() over the whole document, walking only the block that holds the position.
  resolveAt(position) {
    const top = this.locate(position);
    if (top === null) return resolve(this.blocks(), position);
    const found = resolve([this.entries[top.index].json], position - top.base);
    for (let i = 0; i < found.steps.length; i++) found.steps[i].pos += top.base;
    found.steps[0].index = top.index;
    return found;
  }

  // The textblock point of a position, looked up within one top-level block.
  point(position) {
    const top = this.locate(position);
    if (top === null) return null;
    const local = pointAt([this.entries[top.index].json], position - top.base);
    if (local === null) return null;
    return { path: [top.index].concat(local.path.slice(1)), offset: local.offset, node: local.node, start: local.start + top.base };
  }

  // --- selections -------------------------------------------------------

  normalise(selection, blocks) {
    if (!isObject(selection)) throw new Error('selection must be an object');
    // The common case, a text selection whose ends lie in textblocks, needs
    // no walk over the document.
    if (blocks === undefined && (selection.type === undefined || selection.type === 'text') &&
        Number.isInteger(selection.anchor) && (selection.head === undefined || Number.isInteger(selection.head))) {
      const head = selection.head === undefined ? selection.anchor : selection.head;
      if (this.point(selection.anchor) !== null && this.point(head) !== null) return textSelection(selection.anchor, head);
    }
    const list = blocks || this.blocks();
    const size = docSize(list);
    const type = selection.type === undefined ? 'text' : selection.type;
    if (type === 'all') return { type: 'all', anchor: 0, head: size };
    const anchor = integer(selection.anchor, 'selection anchor');
    const head = selection.head === undefined ? anchor : integer(selection.head, 'selection head');
    const clamp = (p) => Math.max(0, Math.min(size, p));
    if (type === 'node') {
      const at = clamp(anchor);
      if (atoms(list).some((atom) => atom.pos === at)) return { type: 'node', anchor: at, head: at + 1 };
      return this.textIn(list, at, at);
    }
    if (type !== 'text') throw new Error('unknown selection type: ' + String(type));
    return this.textIn(list, clamp(anchor), clamp(head));
  }

  textIn(list, anchor, head) {
    const place = (p) => {
      const tb = textblockNear(list, p);
      if (tb === null) return p;
      if (p >= tb.start && p <= tb.start + tb.length) return p;
      return p < tb.start ? tb.start : tb.start + tb.length;
    };
    return textSelection(place(anchor), place(head));
  }

  relative(position) {
    const blocks = this.blocks();
    const found = resolve(blocks, position);
    const path = found.steps.map((step) => step.index);
    let type = this.fragment;
    for (const index of path) type = type.get(index);
    if (found.inTextblock) {
      let offset = found.offset;
      const children = type.toArray();
      for (let c = 0; c < children.length; c++) {
        const child = children[c];
        if (child instanceof Y.XmlText) {
          if (offset <= child.length) return Y.createRelativePositionFromTypeIndex(child, offset);
          offset -= child.length;
        } else {
          if (offset === 0) return Y.createRelativePositionFromTypeIndex(type, c);
          offset -= 1;
        }
      }
      return Y.createRelativePositionFromTypeIndex(type, children.length);
    }
    return Y.createRelativePositionFromTypeIndex(type, found.between.index);
  }

  absolute(relative) {
    const abs = Y.createAbsolutePositionFromRelativePosition(relative, this.doc);
    if (abs === null) return null;
    return this.positionOf(abs.type, abs.index);
  }

  positionOf(type, index) {
    if (type === this.fragment) {
      let pos = 0;
      const children = this.fragment.toArray();
      for (let i = 0; i < index && i < children.length; i++) pos += ySize(children[i]);
      return pos;
    }
    if (type instanceof Y.XmlText) {
      const parent = type.parent;
      let pos = this.contentStart(parent);
      for (const child of parent.toArray()) {
        if (child === type) break;
        pos += child instanceof Y.XmlText ? child.length : 1;
      }
      return pos + index;
    }
    let pos = this.contentStart(type);
    const textblock = kindOf(type.nodeName) === 'textblock';
    const children = type.toArray();
    for (let i = 0; i < index && i < children.length; i++) {
      pos += textblock && !(children[i] instanceof Y.XmlText) ? 1 : ySize(children[i]);
    }
    return pos;
  }

  contentStart(element) {
    const parent = element.parent;
    const index = parent.toArray().indexOf(element);
    return this.positionOf(parent, index) + 1;
  }

  // Runs `change` (which alters the Y document) and keeps the selection on
  // the same content through it.
  keepSelection(change) {
    const anchor = this.relative(this.selection.anchor);
    const head = this.relative(this.selection.head);
    const type = this.selection.type;
    change();
    this.refreshAfterOutsideChange();
    const a = this.absolute(anchor);
    const h = this.absolute(head);
    const blocks = this.blocks();
    if (type === 'all') this.selection = this.normalise({ type: 'all' }, blocks);
    else this.selection = this.normalise({ type: type === 'node' ? 'node' : 'text', anchor: a === null ? 0 : a, head: h === null ? 0 : h }, blocks);
  }

  refreshAfterOutsideChange() {
    this.pendingChanges = (this.pendingChanges || []).concat(this.refresh());
  }

  // --- answers ----------------------------------------------------------

  active() {
    const sel = this.selection;
    const from = Math.min(sel.anchor, sel.head);
    const out = { marks: {}, heading: 0, bulletList: false, orderedList: false, table: false, paragraph: false,
      codeBlock: false, blockquote: false };
    const found = this.resolveAt(sel.type === 'node' ? sel.anchor + 1 : sel.head);
    for (let i = 0; i < found.steps.length; i++) {
      const type = found.steps[i].node.type;
      if (type === 'bulletList') out.bulletList = true;
      if (type === 'orderedList') out.orderedList = true;
      if (type === 'table') out.table = true;
      if (type === 'blockquote') out.blockquote = true;
    }
    if (found.inTextblock) {
      const node = found.textblock.node;
      if (node.type === 'heading') out.heading = node.attrs && node.attrs.level ? node.attrs.level : 1;
      if (node.type === 'paragraph') out.paragraph = true;
      if (node.type === 'codeBlock') out.codeBlock = true;
      let marks;
      if (this.storedMarks !== null && sel.anchor === sel.head) marks = this.storedMarks;
      else if (sel.anchor !== sel.head && sel.type === 'text') {
        const tb = this.point(from);
        marks = tb !== null ? marksAt(tb.node.content, tb.offset + 1) : [];
      } else marks = marksAt(node.content, found.offset);
      for (let i = 0; i < marks.length; i++) {
        const mark = marks[i];
        out.marks[mark.type] = true;
        if (mark.type === 'link' && mark.attrs && typeof mark.attrs.href === 'string') out.link = mark.attrs.href;
        if (mark.type === 'writingComment' && mark.attrs) {
          out.comment = { id: String(mark.attrs.id || ''), body: String(mark.attrs.body || '') };
        }
      }
    }
    return out;
  }

  snapshot() {
    return { revision: this.revision, blocks: this.blocks(), selection: this.selection, active: this.active() };
  }

  // Writes the new block list into the Y document as one local change and
  // answers the result of the edit.
  commit(state, handled) {
    const old = this.blocks();
    if (state.blocks !== old) {
      // A block body: see textInput.
      this.doc.transact(() => {
        syncChildren(this.fragment, old, state.blocks, this.elementAt.bind(this));
      }, LOCAL_ORIGIN);
    }
    return this.finish(state.selection, handled, state.storedMarks);
  }

  finish(selection, handled, storedMarks) {
    const changes = (this.pendingChanges || []).concat(this.refresh());
    this.pendingChanges = [];
    this.revision += 1;
    this.selection = this.normalise(selection);
    this.storedMarks = storedMarks === undefined ? null : storedMarks;
    return {
      revision: this.revision,
      changes,
      selection: this.selection,
      handled: handled !== false,
      storedMarks: this.storedMarks || [],
      active: this.active(),
    };
  }

  state(selection) {
    return { blocks: this.blocks(), selection: selection || this.selection, storedMarks: this.storedMarks };
  }

  // --- edits --------------------------------------------------------------

  textInput(options) {
    const text = options.text;
    if (typeof text !== 'string') throw new Error('text must be a text');
    const selection = this.normalise(options.selection === undefined ? this.selection : options.selection);
    if (options.replaceSelection === true) {
      let state = deleteSelection(this.state(selection));
      state = insertText(state, text);
      return this.commit(state);
    }
    const from = integer(options.from, 'from');
    const to = integer(options.to, 'to');
    if (from > to) throw new Error('from must not lie after to');
    const a = this.point(from);
    const b = this.point(to);
    if (a === null || b === null || a.path.join('.') !== b.path.join('.')) {
      throw new Error('the range ' + from + '..' + to + ' does not lie inside one textblock');
    }
    const marks = this.storedMarks !== null ? this.storedMarks : marksAt(a.node.content, a.offset);
    const inserted = text.length > 0 ? [checkInline(marks.length > 0 ? { type: 'text', text, marks } : { type: 'text', text }, a.node.type === 'codeBlock')] : [];
    const node = withContent(a.node, spliceInline(a.node.content, a.offset, b.offset, inserted));
    // Only the top-level block that holds the text is rebuilt and synced.
    const index = a.path[0];
    const old = this.list[index];
    const block = replaceAt([old], [0].concat(a.path.slice(1)), [node])[0];
    // A block body, not `() => syncChild(...)`: Qt's engine turns a call in
    // tail position in strict code into a tail call, and copies its
    // arguments over the caller's frame with a memcpy whose ranges overlap
    // once the call passes more arguments than the frame left room for.
    // The textblock changed only in [a.offset, b.offset): its text is synced
    // from there, not compared from both ends.
    const change = { from: a.offset, to: b.offset, path: a.path.slice(1) };
    this.doc.transact(() => {
      syncChild(this.fragment, index, old, block, this.elementAt.bind(this), change);
    }, LOCAL_ORIGIN);
    return this.finish(textSelection(from + text.length), true, null);
  }

  paste(options) {
    const selection = this.normalise(options.selection === undefined ? this.selection : options.selection);
    let state = deleteSelection(this.state(selection));
    if (options.nodes !== undefined) {
      state = insertNodes(state, options.nodes);
    } else if (options.slice !== undefined) {
      if (!isObject(options.slice) || !Array.isArray(options.slice.content)) throw new Error('slice must hold content');
      state = insertNodes(state, options.slice.content);
    } else if (typeof options.text === 'string') {
      state = insertPlainText(state, options.text);
    } else {
      throw new Error('paste needs text, a slice or nodes');
    }
    return this.commit(state);
  }

  key(options) {
    const key = options.key;
    if (!isObject(key) || typeof key.key !== 'string') throw new Error('key must be an object with a key');
    const selection = this.normalise(options.selection === undefined ? this.selection : options.selection);
    const state = this.state(selection);
    const name = key.key;
    const mod = key.mod === true;
    const shift = key.shift === true;
    if (mod && !key.alt) {
      const letter = name.toLowerCase();
      if (letter === 'z' && !shift) return this.undo();
      if ((letter === 'z' && shift) || letter === 'y') return this.redo();
      if (letter === 'a') return this.commit({ blocks: state.blocks, selection: { type: 'all' } });
      const marks = { b: 'bold', i: 'italic', u: 'underline', e: 'code' };
      if (Object.prototype.hasOwnProperty.call(marks, letter)) return this.commit(toggleMark(state, marks[letter]));
      return this.unhandled();
    }
    if (key.alt) return this.unhandled();
    let next = null;
    if (name === 'Enter') next = shift ? insertNodes(deleteSelection(state), [{ type: 'hardBreak' }]) : splitBlock(state);
    else if (name === 'Backspace') next = backspace(state);
    else if (name === 'Delete') next = deleteForward(state);
    if (next === null) return this.unhandled();
    return this.commit(next);
  }

  unhandled() {
    return this.finish(this.selection, false, this.storedMarks);
  }

  command(options) {
    if (Array.isArray(options.chain) && options.chain.length === 1) {
      const inserted = this.insertBlocksBetween(options.chain[0]);
      if (inserted !== null) return inserted;
    }
    const selection = this.normalise(options.selection === undefined ? this.selection : options.selection);
    let state = this.state(selection);
    if (options.chain !== undefined) {
      if (!Array.isArray(options.chain)) throw new Error('chain must be a list of steps');
      let handled = true;
      for (const step of options.chain) {
        if (!Array.isArray(step) || typeof step[0] !== 'string') throw new Error('a chain step must start with a command name');
        const next = runCommand(state, step[0], step.slice(1));
        if (next === null) handled = false;
        else state = next;
      }
      return this.commit(state, handled);
    }
    if (typeof options.name !== 'string') throw new Error('command needs a name');
    const args = options.args === undefined ? [] : options.args;
    if (!Array.isArray(args)) throw new Error('command args must be a list');
    const next = runCommand(state, options.name, args);
    if (next === null) return this.finish(selection, false, this.storedMarks);
    return this.commit(next);
  }

  // `insertContentAt` of blocks at a place between two top-level blocks, as
  // a long paste's later pieces make it: the blocks go straight into the
  // fragment and the cached entries, so a piece costs what it holds and not
  // what the document does (the general path walks, copies and compares the
  // whole list). Null when the step is anything else, for the general path.
  insertBlocksBetween(step) {
    if (!Array.isArray(step) || step[0] !== 'insertContentAt' || !Array.isArray(step[2]) || step[2].length === 0) return null;
    if (this.structural || this.dirty.size > 0) return null;
    const pos = step[1];
    if (!Number.isInteger(pos) || pos < 0) return null;
    const checked = checkNodes(step[2]);
    if (checked.blocks === undefined) return null;
    const count = this.entries.length;
    while (this.startsKnown < count && this.starts[this.startsKnown] < pos) this.startOf(this.startsKnown + 1);
    let lo = 0;
    let hi = this.startsKnown;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.starts[mid] < pos) lo = mid + 1;
      else hi = mid;
    }
    if (lo > this.startsKnown || this.starts[lo] !== pos) return null;
    const index = lo;
    const blocks = checked.blocks;
    const els = [];
    for (let i = 0; i < blocks.length; i++) els.push(blockToY(blocks[i]));
    this.doc.transact(() => {
      this.fragment.insert(index, els);
    }, LOCAL_ORIGIN);
    // The one change is known: the observer's flags are for changes it
    // cannot place.
    this.structural = false;
    this.dirty.clear();
    const fresh = [];
    const jsons = [];
    for (let i = 0; i < els.length; i++) {
      const json = blockFromY(els[i], 0);
      fresh.push({ el: els[i], json, size: nodeSize(json) });
      jsons.push(json);
    }
    insertInPlace(this.entries, index, fresh);
    insertInPlace(this.list, index, jsons);
    if (this.startsKnown > index) this.startsKnown = index;
    this.lastChanged = index;
    this.pendingChanges = (this.pendingChanges || []).concat([{ from: index, to: index, blocks: jsons.slice() }]);
    return this.finish(textSelection(endOfInserted(pos, blocks)), true, null);
  }

  undo() {
    return this.history('undo');
  }

  redo() {
    return this.history('redo');
  }

  history(which) {
    const manager = this.undoManager;
    const can = which === 'undo' ? manager.undoStack.length > 0 : manager.redoStack.length > 0;
    if (!can) return this.finish(this.selection, false, null);
    this.keepSelection(() => {
      if (which === 'undo') manager.undo();
      else manager.redo();
    });
    return this.finish(this.selection, true, null);
  }

  // `bytes`: decoded updates, screened by the caller.
  applyUpdates(bytes) {
    if (!Array.isArray(bytes)) throw new Error('updates must be a list');
    this.keepSelection(() => {
      for (const update of bytes) Y.applyUpdate(this.doc, update, REMOTE_ORIGIN);
    });
    return this.finish(this.selection, true, this.storedMarks);
  }

  select(selection) {
    const next = this.normalise(selection);
    const previous = this.selection;
    // Marks chosen for the next text (Ctrl+B, then Ctrl+I) stay while the
    // caret stays: the editor reports its selection after every key.
    const moved = next.type !== previous.type || next.anchor !== previous.anchor || next.head !== previous.head;
    this.selection = next;
    if (moved) this.storedMarks = null;
    return { type: this.selection.type, anchor: this.selection.anchor, head: this.selection.head, active: this.active() };
  }

  slice(options) {
    const from = integer(options.from, 'from');
    const to = integer(options.to, 'to');
    if (from > to) throw new Error('from must not lie after to');
    const blocks = this.blocks();
    const size = docSize(blocks);
    const a = Math.max(0, Math.min(size, from));
    const b = Math.max(0, Math.min(size, to));
    const pieces = [];
    const content = [];
    for (const tb of textblocks(blocks)) {
      const end = tb.start + tb.length;
      if (end < a || tb.start > b) continue;
      const lo = Math.max(0, a - tb.start);
      const hi = Math.min(tb.length, b - tb.start);
      if (hi > lo || (tb.start >= a && end <= b)) {
        const inline = sliceInline(tb.node.content, lo, hi);
        pieces.push(textOf(inline).replace(/\ufffc/g, ''));
        content.push(withContent(tb.node, inline));
      }
    }
    if (a === b) return { text: '', slice: { content: [] } };
    // Within one textblock the slice is inline content, which pastes into
    // the text around the caret.
    if (content.length === 1 && pointAt(blocks, a) !== null && pointAt(blocks, b) !== null) {
      return { text: pieces.join('\n'), slice: { content: content[0].content || [] } };
    }
    return { text: pieces.join('\n'), slice: { content } };
  }
}

// --- commands on states ---------------------------------------------------

function range(state) {
  const sel = state.selection;
  return { from: Math.min(sel.anchor, sel.head), to: Math.max(sel.anchor, sel.head) };
}

function deleteRange(state, from, to) {
  let blocks = state.blocks;
  if (from >= to) return Object.assign({}, state, { selection: textSelection(from) });
  // Atoms inside the range go first, each shifting the rest by one.
  for (;;) {
    const atom = atoms(blocks).find((item) => item.pos >= from && item.pos + 1 <= to);
    if (atom === undefined) break;
    blocks = replaceAt(blocks, atom.path, []);
    to -= 1;
  }
  if (blocks.length === 0) blocks = [EMPTY_PARAGRAPH];
  const all = textblocks(blocks);
  let a = all.find((tb) => from >= tb.start && from <= tb.start + tb.length);
  if (a === undefined) a = all.find((tb) => tb.start >= from);
  let b = null;
  for (const tb of all) {
    if (to >= tb.start && to <= tb.start + tb.length) b = tb;
  }
  if (b === null) b = all.filter((tb) => tb.start + tb.length <= to).pop() || null;
  if (a === undefined || b === null || b.start < a.start) {
    return { blocks, selection: textSelection(from), storedMarks: null };
  }
  const pa = { path: a.path, node: a.node, offset: Math.max(0, from - a.start) };
  const pb = { path: b.path, node: b.node, offset: Math.min(b.length, to - b.start) };
  if (a === b && pa.offset >= pb.offset) return { blocks, selection: textSelection(a.start + pa.offset), storedMarks: null };
  blocks = deleteBetween(blocks, pa, pb);
  return { blocks, selection: textSelection(a.start + pa.offset), storedMarks: null };
}

function deleteSelection(state) {
  const sel = state.selection;
  if (sel.type === 'all') {
    return { blocks: [EMPTY_PARAGRAPH], selection: textSelection(1), storedMarks: null };
  }
  const r = range(state);
  if (r.from === r.to) return state;
  return deleteRange(state, r.from, r.to);
}

function insertText(state, text) {
  if (text.length === 0) return state;
  const pos = state.selection.head;
  const p = pointAt(state.blocks, pos);
  if (p === null) return insertNodes(state, [{ type: 'paragraph', content: [{ type: 'text', text }] }]);
  const marks = state.storedMarks !== null && state.storedMarks !== undefined ? state.storedMarks : marksAt(p.node.content, p.offset);
  const node = checkInline(marks.length > 0 ? { type: 'text', text, marks } : { type: 'text', text }, p.node.type === 'codeBlock');
  const replaced = withContent(p.node, spliceInline(p.node.content, p.offset, p.offset, [node]));
  return { blocks: replaceAt(state.blocks, p.path, [replaced]), selection: textSelection(pos + text.length), storedMarks: null };
}

function insertPlainText(state, text) {
  const p = pointAt(state.blocks, state.selection.head);
  const lines = text.replace(/\r\n?/g, '\n').split('\n');
  if (lines.length === 1 || (p !== null && p.node.type === 'codeBlock')) return insertText(state, text.replace(/\r\n?/g, '\n'));
  return insertNodes(state, lines.map((line) => (line.length > 0 ? { type: 'paragraph', content: [{ type: 'text', text: line }] } : { type: 'paragraph' })));
}

// Checked nodes: all inline, or blocks.
function checkNodes(nodes) {
  const list = Array.isArray(nodes) ? nodes : [nodes];
  if (list.length === 0) return { inline: [] };
  const inline = list.every((node) => isObject(node) && isInlineType(node.type));
  if (inline) return { inline: list.map((node) => checkInline(node, false)) };
  return { blocks: list.map((node) => {
    if (isObject(node) && isInlineType(node.type)) return { type: 'paragraph', content: [checkInline(node, false)] };
    return checkBlock(node, 0);
  }) };
}

function insertNodes(state, nodes) {
  const checked = checkNodes(nodes);
  const pos = state.selection.head;
  const p = pointAt(state.blocks, pos);
  if (checked.inline !== undefined) {
    if (checked.inline.length === 0) return state;
    if (p === null) return insertNodes(state, [{ type: 'paragraph', content: checked.inline }]);
    const inline = p.node.type === 'codeBlock' ? checked.inline.filter((n) => n.type === 'text').map((n) => ({ type: 'text', text: n.text })) : checked.inline;
    const replaced = withContent(p.node, spliceInline(p.node.content, p.offset, p.offset, inline));
    return { blocks: replaceAt(state.blocks, p.path, [replaced]), selection: textSelection(pos + inlineLength(inline)), storedMarks: null };
  }
  const blocks = checked.blocks;
  if (p === null) {
    const found = resolve(state.blocks, pos);
    let parentPath = found.steps.map((step) => step.index);
    let index = found.between.index;
    // Tables, rows and lists hold only their own kind of child: blocks
    // given between those go after the container instead.
    while (parentPath.length > 0 && ['table', 'tableRow', 'bulletList', 'orderedList'].indexOf(nodeAt(state.blocks, parentPath).type) >= 0) {
      index = parentPath[parentPath.length - 1] + 1;
      parentPath = parentPath.slice(0, -1);
    }
    const inserted = insertInto(state.blocks, parentPath, index, blocks);
    return { blocks: inserted, selection: textSelection(endOfInserted(pos, blocks)), storedMarks: null };
  }
  // Split the textblock at the caret and put the blocks between the halves;
  // an empty half is left out.
  const length = inlineLength(p.node.content);
  const head = withContent(p.node, sliceInline(p.node.content, 0, p.offset));
  const tail = withContent(p.node, sliceInline(p.node.content, p.offset, length));
  const pieces = [];
  if (p.offset > 0) pieces.push(head);
  const parentIsItem = p.path.length > 1 && nodeAt(state.blocks, p.path.slice(0, -1)).type === 'listItem' && p.path[p.path.length - 1] === 0;
  if (p.offset === 0 && parentIsItem) pieces.push(head);
  for (const block of blocks) pieces.push(block);
  if (p.offset < length || pieces.length === 0) pieces.push(tail);
  const opening = p.start - 1;
  let end = opening;
  for (const piece of pieces.slice(0, pieces.length - (p.offset < length ? 1 : 0))) end += nodeSize(piece);
  const next = replaceAt(state.blocks, p.path, pieces);
  // The caret goes to the end of the last inserted textblock when it ends
  // in one, else to the start of what follows.
  const last = blocks[blocks.length - 1];
  const caret = kindOf(last.type) === 'textblock' ? end - 1 : end + 1;
  return { blocks: next, selection: textSelection(caret), storedMarks: null };
}

function endOfInserted(pos, blocks) {
  let end = pos;
  for (const block of blocks) end += nodeSize(block);
  const last = blocks[blocks.length - 1];
  return kindOf(last.type) === 'textblock' ? end - 1 : end;
}

function insertInto(blocks, parentPath, index, nodes) {
  if (parentPath.length === 0) return blocks.slice(0, index).concat(nodes, blocks.slice(index));
  const parent = nodeAt(blocks, parentPath);
  const content = (parent.content || []).slice(0, index).concat(nodes, (parent.content || []).slice(index));
  return replaceAt(blocks, parentPath, [withContent(parent, content)]);
}

function parentOf(blocks, path) {
  return path.length > 1 ? nodeAt(blocks, path.slice(0, -1)) : null;
}

// Positions of textblocks by their order, so that a structural change that
// keeps every textblock and its text can put the selection back.
function textblockIndexOf(blocks, pos) {
  const all = textblocks(blocks);
  for (let i = 0; i < all.length; i++) {
    if (pos >= all[i].start && pos <= all[i].start + all[i].length) return { index: i, offset: pos - all[i].start };
  }
  return null;
}

function remapSelection(before, after, selection) {
  const map = (pos) => {
    const at = textblockIndexOf(before, pos);
    if (at === null) return pos;
    const tb = textblocks(after)[at.index];
    return tb === undefined ? pos : tb.start + Math.min(at.offset, tb.length);
  };
  if (selection.type !== 'text') return selection;
  return textSelection(map(selection.anchor), map(selection.head));
}

function liftListItem(state, itemPath) {
  const blocks = state.blocks;
  const listPath = itemPath.slice(0, -1);
  const list = nodeAt(blocks, listPath);
  const index = itemPath[itemPath.length - 1];
  const items = list.content || [];
  const item = items[index];
  const pieces = [];
  if (index > 0) pieces.push(withContent(list, items.slice(0, index)));
  for (const child of item.content || []) pieces.push(child);
  if (index + 1 < items.length) {
    const rest = withContent(list, items.slice(index + 1));
    if (list.type === 'orderedList') {
      rest.attrs = Object.assign({}, list.attrs, { start: ((list.attrs && list.attrs.start) || 1) + index + 1 });
    }
    pieces.push(rest);
  }
  const next = replaceAt(blocks, listPath, pieces);
  return { blocks: next, selection: remapSelection(blocks, next, state.selection), storedMarks: null };
}

function splitBlock(state) {
  const cleared = deleteSelection(state);
  const pos = cleared.selection.head;
  const p = pointAt(cleared.blocks, pos);
  if (p === null) return null;
  if (p.node.type === 'codeBlock') return insertText(cleared, '\n');
  const blocks = cleared.blocks;
  const length = inlineLength(p.node.content);
  const parent = parentOf(blocks, p.path);
  const inItem = parent !== null && parent.type === 'listItem' && p.path[p.path.length - 1] === 0;
  if (inItem && length === 0) return liftListItem(cleared, p.path.slice(0, -1));
  const head = withContent(p.node, sliceInline(p.node.content, 0, p.offset));
  let tail = withContent(p.node, sliceInline(p.node.content, p.offset, length));
  if (p.node.type === 'heading' && p.offset === length) tail = withContent({ type: 'paragraph' }, []);
  if (inItem) {
    const itemPath = p.path.slice(0, -1);
    const rest = (parent.content || []).slice(1);
    const first = withContent(parent, [head]);
    const second = withContent(parent, [tail].concat(rest));
    const next = replaceAt(blocks, itemPath, [first, second]);
    return { blocks: next, selection: textSelection(pos + 4), storedMarks: null };
  }
  const next = replaceAt(blocks, p.path, [head, tail]);
  return { blocks: next, selection: textSelection(pos + 2), storedMarks: null };
}

function unitBefore(content, offset) {
  const text = textOf(content);
  const low = text.charCodeAt(offset - 1);
  const high = text.charCodeAt(offset - 2);
  return offset >= 2 && (low & 0xfc00) === 0xdc00 && (high & 0xfc00) === 0xd800 ? 2 : 1;
}

function unitAfter(content, offset) {
  const text = textOf(content);
  const high = text.charCodeAt(offset);
  const low = text.charCodeAt(offset + 1);
  return (high & 0xfc00) === 0xd800 && (low & 0xfc00) === 0xdc00 ? 2 : 1;
}

function backspace(state) {
  const sel = state.selection;
  if (sel.type !== 'text' || sel.anchor !== sel.head) return deleteSelection(state);
  const pos = sel.head;
  const blocks = state.blocks;
  const p = pointAt(blocks, pos);
  if (p === null) {
    const atom = atoms(blocks).find((item) => item.pos + 1 === pos);
    return atom === undefined ? null : deleteRange(state, atom.pos, atom.pos + 1);
  }
  if (p.offset > 0) return deleteRange(state, pos - unitBefore(p.node.content, p.offset), pos);
  const parent = parentOf(blocks, p.path);
  const first = p.path[p.path.length - 1] === 0;
  if (parent !== null && parent.type === 'listItem' && first) return liftListItem(state, p.path.slice(0, -1));
  if (parent !== null && parent.type === 'blockquote' && first) {
    const quotePath = p.path.slice(0, -1);
    const content = parent.content || [];
    const pieces = [content[0]];
    if (content.length > 1) pieces.push(withContent(parent, content.slice(1)));
    const next = replaceAt(blocks, quotePath, pieces);
    return { blocks: next, selection: remapSelection(blocks, next, sel), storedMarks: null };
  }
  if (p.node.type !== 'paragraph' && inlineLength(p.node.content) === 0 && first && p.path.length === 1 && p.path[0] === 0) {
    const next = replaceAt(blocks, p.path, [{ type: 'paragraph' }]);
    return { blocks: next, selection: sel, storedMarks: null };
  }
  const opening = p.start - 1;
  const atom = atoms(blocks).find((item) => item.pos + 1 === opening);
  if (atom !== undefined) {
    const next = replaceAt(blocks, atom.path, []);
    return { blocks: next, selection: textSelection(pos - 1), storedMarks: null };
  }
  const all = textblocks(blocks);
  const index = all.findIndex((tb) => tb.start === p.start);
  if (index <= 0) return null;
  const prev = all[index - 1];
  return deleteRange(state, prev.start + prev.length, p.start);
}

function deleteForward(state) {
  const sel = state.selection;
  if (sel.type !== 'text' || sel.anchor !== sel.head) return deleteSelection(state);
  const pos = sel.head;
  const blocks = state.blocks;
  const p = pointAt(blocks, pos);
  if (p === null) {
    const atom = atoms(blocks).find((item) => item.pos === pos);
    return atom === undefined ? null : deleteRange(state, atom.pos, atom.pos + 1);
  }
  const length = inlineLength(p.node.content);
  if (p.offset < length) return deleteRange(state, pos, pos + unitAfter(p.node.content, p.offset));
  const closing = p.start + length + 1;
  const atom = atoms(blocks).find((item) => item.pos === closing);
  if (atom !== undefined) return { blocks: replaceAt(blocks, atom.path, []), selection: sel, storedMarks: null };
  const all = textblocks(blocks);
  const index = all.findIndex((tb) => tb.start === p.start);
  if (index < 0 || index + 1 >= all.length) return null;
  return deleteRange(state, pos, all[index + 1].start);
}

// Textblocks the selection touches (at least the one at the caret).
function selectedTextblocks(state) {
  const r = range(state);
  const all = textblocks(state.blocks);
  const hit = all.filter((tb) => tb.start + tb.length >= r.from && tb.start <= r.to);
  return hit;
}

function hasMarkEverywhere(state, type) {
  const r = range(state);
  let any = false;
  for (const tb of selectedTextblocks(state)) {
    const lo = Math.max(0, r.from - tb.start);
    const hi = Math.min(tb.length, r.to - tb.start);
    for (const node of sliceInline(tb.node.content, lo, hi)) {
      any = true;
      if (!(node.marks || []).some((mark) => mark.type === type)) return false;
    }
  }
  return any;
}

function changeMarks(state, change) {
  const r = range(state);
  let blocks = state.blocks;
  for (const tb of selectedTextblocks(state)) {
    if (tb.node.type === 'codeBlock') continue;
    const lo = Math.max(0, r.from - tb.start);
    const hi = Math.min(tb.length, r.to - tb.start);
    if (lo >= hi) continue;
    const current = nodeAt(blocks, tb.path);
    blocks = replaceAt(blocks, tb.path, [withContent(current, mapMarks(current.content, lo, hi, change))]);
  }
  return { blocks, selection: state.selection, storedMarks: null };
}

function caretMarks(state) {
  if (state.storedMarks !== null && state.storedMarks !== undefined) return state.storedMarks;
  const p = pointAt(state.blocks, state.selection.head);
  return p === null ? [] : marksAt(p.node.content, p.offset);
}

function toggleMark(state, type) {
  const r = range(state);
  if (r.from === r.to) {
    const marks = caretMarks(state);
    const has = marks.some((mark) => mark.type === type);
    return { blocks: state.blocks, selection: state.selection, storedMarks: has ? removeMark(marks, type) : addMark(marks, { type }) };
  }
  if (hasMarkEverywhere(state, type)) return changeMarks(state, (marks) => removeMark(marks, type));
  return changeMarks(state, (marks) => addMark(marks, { type }));
}

function setMark(state, mark) {
  const r = range(state);
  if (r.from === r.to) return { blocks: state.blocks, selection: state.selection, storedMarks: addMark(caretMarks(state), mark) };
  return changeMarks(state, (marks) => addMark(marks, mark));
}

// The range of the run around the caret that carries the mark.
function markRange(state, type) {
  const p = pointAt(state.blocks, state.selection.head);
  if (p === null) return null;
  let at = 0;
  const spans = [];
  for (const node of p.node.content || []) {
    const size = inlineSize(node);
    spans.push({ from: at, to: at + size, has: (node.marks || []).some((mark) => mark.type === type) });
    at += size;
  }
  let index = spans.findIndex((span) => span.has && p.offset > span.from && p.offset <= span.to);
  if (index < 0) index = spans.findIndex((span) => span.has && p.offset >= span.from && p.offset < span.to);
  if (index < 0) return null;
  let lo = index;
  let hi = index;
  while (lo > 0 && spans[lo - 1].has) lo--;
  while (hi + 1 < spans.length && spans[hi + 1].has) hi++;
  return { from: p.start + spans[lo].from, to: p.start + spans[hi].to };
}

function extended(state, type) {
  const r = range(state);
  if (r.from !== r.to) return state;
  const found = markRange(state, type);
  if (found === null) return state;
  return Object.assign({}, state, { selection: textSelection(found.from, found.to) });
}

function unsetMark(state, type) {
  const r = range(state);
  if (r.from === r.to) {
    const found = markRange(state, type);
    if (found === null) return { blocks: state.blocks, selection: state.selection, storedMarks: removeMark(caretMarks(state), type) };
    const done = changeMarks(Object.assign({}, state, { selection: textSelection(found.from, found.to) }), (marks) => removeMark(marks, type));
    return Object.assign(done, { selection: state.selection });
  }
  return changeMarks(state, (marks) => removeMark(marks, type));
}

function setTextblockType(state, make) {
  let blocks = state.blocks;
  for (const tb of selectedTextblocks(state)) {
    const current = nodeAt(blocks, tb.path);
    blocks = replaceAt(blocks, tb.path, [make(current)]);
  }
  return { blocks, selection: remapSelection(state.blocks, blocks, state.selection), storedMarks: null };
}

function asType(node, type, attrs) {
  const copy = { type };
  if (attrs !== undefined) copy.attrs = attrs;
  const inline = node.type === 'codeBlock' || type === 'codeBlock'
    ? (node.content || []).map((child) => (child.type === 'text' ? { type: 'text', text: child.text } : child))
    : node.content || [];
  return withContent(copy, inline);
}

function toggleHeading(state, level) {
  const selected = selectedTextblocks(state);
  const all = selected.length > 0 && selected.every((tb) => tb.node.type === 'heading' && tb.node.attrs && tb.node.attrs.level === level);
  return setTextblockType(state, (node) => (all ? asType(node, 'paragraph') : asType(node, 'heading', { level })));
}

function listAncestor(blocks, path) {
  // Path of the nearest list item holding the node at `path`, with its list.
  for (let depth = path.length - 1; depth >= 1; depth--) {
    const item = nodeAt(blocks, path.slice(0, depth));
    const list = nodeAt(blocks, path.slice(0, depth - 1));
    if (item.type === 'listItem' && list !== null && (list.type === 'bulletList' || list.type === 'orderedList')) {
      return { itemPath: path.slice(0, depth), listPath: path.slice(0, depth - 1), list };
    }
  }
  return null;
}

function toggleList(state, kind) {
  const selected = selectedTextblocks(state);
  if (selected.length === 0) return null;
  const lists = selected.map((tb) => listAncestor(state.blocks, tb.path));
  if (lists.every((found) => found !== null && found.list.type === kind)) {
    // Lift each selected item, last first so that earlier paths hold.
    const items = [];
    for (const found of lists) {
      const key = found.itemPath.join('.');
      if (!items.some((item) => item.join('.') === key)) items.push(found.itemPath);
    }
    let current = state;
    for (let i = items.length - 1; i >= 0; i--) current = liftListItem(current, items[i]);
    return { blocks: current.blocks, selection: remapSelection(state.blocks, current.blocks, state.selection), storedMarks: null };
  }
  if (lists[0] !== null) {
    // In a list of the other kind: change the kind of that list.
    const list = lists[0].list;
    const changed = withContent(kind === 'orderedList' ? { type: kind, attrs: { start: 1, type: null } } : { type: kind }, list.content || []);
    const next = replaceAt(state.blocks, lists[0].listPath, [changed]);
    return { blocks: next, selection: remapSelection(state.blocks, next, state.selection), storedMarks: null };
  }
  // Wrap the siblings from the first to the last selected textblock.
  const parentPath = selected[0].path.slice(0, -1);
  const key = parentPath.join('.');
  const siblings = selected.filter((tb) => tb.path.slice(0, -1).join('.') === key);
  const first = siblings[0].path[siblings[0].path.length - 1];
  const last = siblings[siblings.length - 1].path[siblings[siblings.length - 1].path.length - 1];
  const list = parentPath.length === 0 ? state.blocks : nodeAt(state.blocks, parentPath).content || [];
  const items = list.slice(first, last + 1).map((node) => {
    if (kindOf(node.type) === 'textblock') return { type: 'listItem', content: [asType(node, 'paragraph')] };
    return { type: 'listItem', content: [{ type: 'paragraph' }, node] };
  });
  const wrapped = kind === 'orderedList' ? { type: kind, attrs: { start: 1, type: null }, content: items } : { type: kind, content: items };
  const replaced = list.slice(0, first).concat([wrapped], list.slice(last + 1));
  const next = parentPath.length === 0 ? replaced : replaceAt(state.blocks, parentPath, [withContent(nodeAt(state.blocks, parentPath), replaced)]);
  return { blocks: next, selection: remapSelection(state.blocks, next, state.selection), storedMarks: null };
}

function updateAttributes(state, type, attrs) {
  if (!isObject(attrs)) throw new Error('attributes must be an object');
  if (isMarkType(type)) {
    const change = (marks) => marks.map((mark) => (mark.type === type ? Object.assign({}, mark, { attrs: Object.assign({}, mark.attrs, attrs) }) : mark));
    const r = range(state);
    if (r.from === r.to) {
      const found = markRange(state, type);
      if (found === null) return null;
      const done = changeMarks(Object.assign({}, state, { selection: textSelection(found.from, found.to) }), change);
      return Object.assign(done, { selection: state.selection });
    }
    return changeMarks(state, change);
  }
  if (kindOf(type) === null) throw new SchemaError('node type ' + JSON.stringify(type));
  const r = range(state);
  const found = resolve(state.blocks, r.from === r.to ? r.from : r.from + 1);
  let blocks = state.blocks;
  let touched = false;
  const path = [];
  for (const step of found.steps) {
    path.push(step.index);
    if (step.node.type === type) {
      const node = nodeAt(blocks, path);
      blocks = replaceAt(blocks, path.slice(), [checkBlock(Object.assign({}, node, { attrs: Object.assign({}, node.attrs, attrs) }), 0)]);
      touched = true;
    }
  }
  if (!touched) return null;
  return { blocks, selection: state.selection, storedMarks: state.storedMarks };
}

function positionArg(value, what) {
  return integer(value, what);
}

function runCommand(state, name, args) {
  switch (name) {
    case 'toggleBold': return toggleMark(state, 'bold');
    case 'toggleItalic': return toggleMark(state, 'italic');
    case 'toggleBulletList': return toggleList(state, 'bulletList');
    case 'toggleOrderedList': return toggleList(state, 'orderedList');
    case 'toggleHeading': {
      const options = args[0];
      if (!isObject(options)) throw new Error('toggleHeading needs {"level"}');
      const level = integer(options.level, 'heading level');
      if (level < 1 || level > 6) throw new Error('heading level must lie between 1 and 6');
      return toggleHeading(state, level);
    }
    case 'setParagraph': return setTextblockType(state, (node) => asType(node, 'paragraph'));
    case 'setMark': {
      if (typeof args[0] !== 'string') throw new Error('setMark needs a mark type');
      if (!isMarkType(args[0])) throw new SchemaError('mark type ' + JSON.stringify(args[0]));
      const attrs = args[1] === undefined || args[1] === null ? {} : args[1];
      if (!isObject(attrs)) throw new Error('mark attributes must be an object');
      const mark = normaliseMarks([Object.keys(attrs).length > 0 ? { type: args[0], attrs } : { type: args[0] }])[0];
      return setMark(state, mark);
    }
    case 'unsetMark':
      if (typeof args[0] !== 'string') throw new Error('unsetMark needs a mark type');
      if (!isMarkType(args[0])) throw new SchemaError('mark type ' + JSON.stringify(args[0]));
      return unsetMark(state, args[0]);
    case 'updateAttributes':
      if (typeof args[0] !== 'string') throw new Error('updateAttributes needs a node or mark type');
      return updateAttributes(state, args[0], args[1]);
    case 'extendMarkRange':
      if (typeof args[0] !== 'string') throw new Error('extendMarkRange needs a mark type');
      return extended(state, args[0]);
    case 'setLink': {
      const options = args[0];
      if (!isObject(options) || typeof options.href !== 'string') throw new Error('setLink needs {"href"}');
      return setMark(state, { type: 'link', attrs: { href: options.href, target: '_blank', rel: 'noopener noreferrer nofollow', class: null, title: null } });
    }
    case 'unsetLink': return unsetMark(state, 'link');
    case 'insertContent':
      if (args[0] === undefined) throw new Error('insertContent needs content');
      return insertNodes(deleteSelection(state), args[0]);
    case 'insertContentAt': {
      const pos = positionArg(args[0], 'position');
      if (!Array.isArray(args[1])) throw new Error('insertContentAt needs a list of nodes');
      const size = docSize(state.blocks);
      if (pos < 0 || pos > size) throw new Error('position ' + pos + ' lies outside the document');
      return insertNodes(Object.assign({}, state, { selection: textSelection(pos) }), args[1]);
    }
    case 'deleteSelection': return deleteSelection(state);
    case 'deleteRange': {
      const options = args[0];
      if (!isObject(options)) throw new Error('deleteRange needs {"from", "to"}');
      const from = positionArg(options.from, 'from');
      const to = positionArg(options.to, 'to');
      const size = docSize(state.blocks);
      if (from < 0 || to > size || from > to) throw new Error('the range ' + from + '..' + to + ' lies outside the document');
      return deleteRange(state, from, to);
    }
    default:
      throw new Error('unknown command: ' + name);
  }
}

export { blockToY };
