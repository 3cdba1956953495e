// Rich documents inside Yjs, laid out the way y-prosemirror lays them out so
// that the web editor reads the same state: the document is the
// Y.XmlFragment "default"; every block and inline atom is a Y.XmlElement
// named by its node type with the node's attributes as element attributes;
// the text of a textblock is a Y.XmlText per run of neighbouring text nodes,
// its marks as formatting attributes (mark type -> the mark's attrs, {} when
// it has none). Marks on an inline atom are kept in its "marks" attribute.
// See js/LAYOUT.md.

import * as Y from 'yjs';

import { BLOCKS, INLINE, SchemaError, isMarkType, kindOf, mergeInline, normaliseMarks, MAX_DEPTH, TOO_DEEP } from './schema.js';

export const FRAGMENT_NAME = 'default';

// Every mark a text run can carry, as Yjs formatting attributes.
const MARK_TYPES = ['link', 'bold', 'code', 'italic', 'strike', 'underline', 'writingComment'];

function marksToFormat(marks) {
  const format = {};
  const list = marks || [];
  for (let i = 0; i < list.length; i++) {
    const mark = list[i];
    format[mark.type] = mark.attrs ? Object.assign({}, mark.attrs) : {};
  }
  return format;
}

function formatToMarks(attributes) {
  if (!attributes) return [];
  const marks = [];
  const types = Object.keys(attributes);
  for (let i = 0; i < types.length; i++) {
    const type = types[i];
    const value = attributes[type];
    if (value === null || value === undefined) continue;
    if (!isMarkType(type)) throw new SchemaError('mark type ' + JSON.stringify(type));
    const mark = { type };
    if (typeof value === 'object' && Object.keys(value).length > 0) mark.attrs = Object.assign({}, value);
    marks.push(mark);
  }
  return normaliseMarks(marks);
}

function setAttrs(element, attrs) {
  if (!attrs) return;
  for (const name of Object.keys(attrs)) element.setAttribute(name, attrs[name]);
}

// A new Y.XmlText holding `texts` (text nodes) with their marks.
function textToY(texts) {
  const ytext = new Y.XmlText();
  const delta = texts.map((node) => {
    const op = { insert: node.text };
    if (node.marks && node.marks.length > 0) op.attributes = marksToFormat(node.marks);
    return op;
  });
  ytext.applyDelta(delta);
  return ytext;
}

function inlineAtomToY(node) {
  const element = new Y.XmlElement(node.type);
  setAttrs(element, node.attrs);
  if (node.marks && node.marks.length > 0) element.setAttribute('marks', node.marks);
  return element;
}

// Groups inline nodes into the Yjs children of a textblock.
export function inlineToY(content) {
  const children = [];
  let run = [];
  const flush = () => {
    if (run.length > 0) children.push(textToY(run));
    run = [];
  };
  for (const node of content || []) {
    if (node.type === 'text') {
      run.push(node);
    } else {
      flush();
      children.push(inlineAtomToY(node));
    }
  }
  flush();
  return children;
}

export function blockToY(node) {
  const element = new Y.XmlElement(node.type);
  setAttrs(element, node.attrs);
  const kind = kindOf(node.type);
  if (kind === 'textblock') {
    const children = inlineToY(node.content);
    if (children.length > 0) element.insert(0, children);
  } else if (kind === 'container') {
    const children = (node.content || []).map(blockToY);
    if (children.length > 0) element.insert(0, children);
  }
  return element;
}

function readAttrs(spec, element) {
  if (spec.attrs === undefined) return undefined;
  const given = element.getAttributes();
  const out = {};
  for (const name of Object.keys(spec.attrs)) {
    out[name] = Object.prototype.hasOwnProperty.call(given, name) ? given[name] : spec.attrs[name];
  }
  return out;
}

function inlineFromY(element, inCode) {
  const nodes = [];
  const children = element.toArray();
  for (let c = 0; c < children.length; c++) {
    const child = children[c];
    if (child instanceof Y.XmlText) {
      const ops = child.toDelta();
      for (let o = 0; o < ops.length; o++) {
        const op = ops[o];
        if (typeof op.insert !== 'string') throw new SchemaError('embedded content in a text');
        const node = { type: 'text', text: op.insert };
        const marks = inCode ? [] : formatToMarks(op.attributes);
        if (marks.length > 0) node.marks = marks;
        nodes.push(node);
      }
    } else if (child instanceof Y.XmlElement) {
      const type = child.nodeName;
      if (!Object.prototype.hasOwnProperty.call(INLINE, type) || type === 'text') {
        throw new SchemaError('node type ' + JSON.stringify(type));
      }
      const node = { type };
      const attrs = readAttrs(INLINE[type], child);
      if (attrs !== undefined) node.attrs = attrs;
      const marks = child.getAttribute('marks');
      if (Array.isArray(marks) && marks.length > 0 && !inCode) node.marks = normaliseMarks(marks);
      nodes.push(node);
    } else {
      throw new SchemaError('unexpected content in a textblock');
    }
  }
  return mergeInline(nodes);
}

// The JSON node of a block element; refuses types outside the vocabulary.
export function blockFromY(element, depth) {
  if (!(element instanceof Y.XmlElement)) throw new SchemaError('text outside a textblock');
  if ((depth || 0) > MAX_DEPTH) throw new Error(TOO_DEEP + ': the content is nested more than ' + MAX_DEPTH + ' levels deep');
  const type = element.nodeName;
  const kind = kindOf(type);
  if (kind === null) throw new SchemaError('node type ' + JSON.stringify(type));
  const spec = BLOCKS[type];
  const node = { type };
  const attrs = readAttrs(spec, element);
  if (attrs !== undefined) node.attrs = attrs;
  if (kind === 'textblock') {
    const content = inlineFromY(element, spec.code === true);
    if (content.length > 0) node.content = content;
  } else if (kind === 'container') {
    const content = element.toArray().map((child) => blockFromY(child, (depth || 0) + 1));
    if (content.length > 0) node.content = content;
  }
  return node;
}

function sameJson(a, b) {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

// The marks of each text node as one key, and where each node's text ends.
function runsOf(texts) {
  const keys = [];
  const ends = [];
  let at = 0;
  for (let i = 0; i < texts.length; i++) {
    const t = texts[i];
    at += t.text.length;
    keys.push(JSON.stringify(t.marks || []));
    ends.push(at);
  }
  return { keys, ends };
}

// Brings a Y.XmlText from the text nodes `oldTexts` to `newTexts` with the
// smallest edit of a common prefix and suffix, so that concurrent typing
// elsewhere in the run survives. `known`, when given, holds how long a prefix
// and suffix the caller knows to be the same (text and marks): the search
// starts past them, as comparing a long paragraph character by character in
// Qt's engine cost a keystroke far more than the edit itself.
function syncText(ytext, oldTexts, newTexts, known) {
  const flat = (texts) => texts.map((t) => t.text).join('');
  const before = flat(oldTexts);
  const after = flat(newTexts);
  // The marks of a character are found through its run, not through a list
  // per character: Qt's engine collects its whole heap for nearly every long
  // list it allocates, so a keystroke in a long paragraph would cost as much
  // as the document.
  const ob = runsOf(oldTexts);
  const oa = runsOf(newTexts);
  const shorter = Math.min(before.length, after.length);
  let start = known === undefined ? 0 : Math.max(0, Math.min(known.prefix, shorter));
  let rb = 0;
  let ra = 0;
  while (start < shorter && before.charCodeAt(start) === after.charCodeAt(start)) {
    while (ob.ends[rb] <= start) rb++;
    while (oa.ends[ra] <= start) ra++;
    if (ob.keys[rb] !== oa.keys[ra]) break;
    start++;
  }
  let end = known === undefined ? 0 : Math.max(0, Math.min(known.suffix, shorter - start));
  rb = ob.ends.length - 1;
  ra = oa.ends.length - 1;
  while (end < shorter - start &&
      before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end)) {
    while (rb > 0 && ob.ends[rb - 1] > before.length - 1 - end) rb--;
    while (ra > 0 && oa.ends[ra - 1] > after.length - 1 - end) ra--;
    if (ob.keys[rb] !== oa.keys[ra]) break;
    end++;
  }
  // Keep surrogate pairs whole.
  const low = (s, i) => i < s.length && (s.charCodeAt(i) & 0xfc00) === 0xdc00;
  if (start > 0 && low(before, start)) start--;
  if (end > 0 && low(before, before.length - end) && before.length - end > start) end--;
  const removed = before.length - start - end;
  if (removed > 0) ytext.delete(start, removed);
  // Insert the new middle run by run, each with its own marks.
  let at = start;
  let offset = 0;
  for (let n = 0; n < newTexts.length; n++) {
    const t = newTexts[n];
    const from = Math.max(start, offset);
    const to = Math.min(after.length - end, offset + t.text.length);
    if (from < to) {
      const format = marksToFormat(t.marks);
      // Formatting the neighbours lack must be null explicitly, or Yjs
      // carries the left neighbour's attributes over.
      for (let m = 0; m < MARK_TYPES.length; m++) {
        if (format[MARK_TYPES[m]] === undefined) format[MARK_TYPES[m]] = null;
      }
      ytext.insert(at, t.text.slice(from - offset, to - offset), format);
      at += to - from;
    }
    offset += t.text.length;
  }
}

function groupsOf(content) {
  // The Yjs children a textblock's inline content maps to: runs of texts and atoms.
  const groups = [];
  const nodes = content || [];
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i];
    const last = groups.length > 0 ? groups[groups.length - 1] : null;
    if (node.type === 'text' && last !== null && last.texts) last.texts.push(node);
    else if (node.type === 'text') groups.push({ texts: [node] });
    else groups.push({ atom: node });
  }
  return groups;
}

// `change`, when given, is the one range [from, to) of the old content's
// offsets that an edit replaced by `length` units: everything else is known to
// be the same.
function syncInline(element, oldContent, newContent, change) {
  const oldGroups = groupsOf(oldContent);
  const newGroups = groupsOf(newContent);
  const children = element.toArray();
  const shape = (groups) => groups.map((g) => (g.texts ? '#text' : g.atom.type)).join(',');
  if (children.length === oldGroups.length && shape(oldGroups) === shape(newGroups)) {
    let offset = 0;
    for (let i = 0; i < newGroups.length; i++) {
      let size = 1;
      if (oldGroups[i].texts) {
        size = 0;
        for (let t = 0; t < oldGroups[i].texts.length; t++) size += oldGroups[i].texts[t].text.length;
      }
      const known = change === undefined ? undefined
        : { prefix: change.from - offset, suffix: offset + size - change.to };
      offset += size;
      if (newGroups[i].texts) syncText(children[i], oldGroups[i].texts, newGroups[i].texts, known);
      else if (!sameJson(oldGroups[i].atom, newGroups[i].atom)) {
        element.delete(i, 1);
        element.insert(i, [inlineAtomToY(newGroups[i].atom)]);
      }
    }
    return;
  }
  // A text run that only grew or shrank at one end keeps its Y.XmlText when
  // both sides are one run, the common case of typing; otherwise rebuild,
  // unless nothing changed.
  if (sameJson(oldContent || [], newContent || [])) return;
  if (element.length > 0) element.delete(0, element.length);
  const fresh = inlineToY(newContent);
  if (fresh.length > 0) element.insert(0, fresh);
}

function syncAttrs(element, oldNode, newNode) {
  const before = oldNode.attrs || {};
  const after = newNode.attrs || {};
  const added = Object.keys(after);
  for (let i = 0; i < added.length; i++) {
    if (!sameJson(before[added[i]], after[added[i]])) element.setAttribute(added[i], after[added[i]]);
  }
  const had = Object.keys(before);
  for (let i = 0; i < had.length; i++) {
    if (!Object.prototype.hasOwnProperty.call(after, had[i])) element.removeAttribute(had[i]);
  }
}

// Brings `element` (holding `oldNode`) to `newNode`, of the same type;
// `change`, when given, names the one textblock an edit changed (`path`,
// the child indexes down to it; empty for this block) and the range
// [from, to) of its content, as for syncInline.
function syncBlock(element, oldNode, newNode, change) {
  syncAttrs(element, oldNode, newNode);
  const kind = kindOf(newNode.type);
  if (kind === 'textblock') {
    syncInline(element, oldNode.content, newNode.content, change !== undefined && change.path.length === 0 ? change : undefined);
  } else if (kind === 'container') {
    syncChildren(element, oldNode.content || [], newNode.content || [], undefined, change);
  }
}

// Brings the child at `index` from `oldNode` to `newNode`, as syncChildren
// would for lists that differ only there. `elementAt` gives the child at an
// index when the caller knows it (finding it walks every child before it).
// `change` as for syncBlock.
export function syncChild(parent, index, oldNode, newNode, elementAt, change) {
  if (oldNode === newNode) return;
  // Of the same type, the block is synced part by part, which leaves equal
  // content untouched: comparing whole blocks as JSON first only cost two
  // texts of the block a keystroke.
  if (oldNode.type === newNode.type) {
    syncBlock(elementAt === undefined ? parent.get(index) : elementAt(index), oldNode, newNode, change);
    return;
  }
  parent.delete(index, 1);
  parent.insert(index, [blockToY(newNode)]);
}

// Brings the children of `parent` (a fragment or element whose children hold
// the nodes `oldList`) to `newList`, reusing elements where the types match.
// `elementAt`, as for syncChild, gives the child at an index of `oldList`.
// `change`, as for syncBlock, names a textblock among or below the children.
export function syncChildren(parent, oldList, newList, elementAt, change) {
  const childAt = elementAt === undefined ? (index) => parent.get(index) : elementAt;
  let head = 0;
  while (head < oldList.length && head < newList.length && sameJson(oldList[head], newList[head])) head++;
  let tail = 0;
  while (tail < oldList.length - head && tail < newList.length - head &&
      sameJson(oldList[oldList.length - 1 - tail], newList[newList.length - 1 - tail])) tail++;
  const oldMiddle = oldList.slice(head, oldList.length - tail);
  const newMiddle = newList.slice(head, newList.length - tail);
  let i = 0;
  while (i < oldMiddle.length && i < newMiddle.length && oldMiddle[i].type === newMiddle[i].type) {
    const below = change !== undefined && change.path.length > 0 && change.path[0] === head + i
      ? { from: change.from, to: change.to, path: change.path.slice(1) } : undefined;
    syncBlock(childAt(head + i), oldMiddle[i], newMiddle[i], below);
    i++;
  }
  // Of what is left, a run of matching types at the end is synced too, so
  // that joining two blocks edits the first and removes the second.
  let j = 0;
  while (j < oldMiddle.length - i && j < newMiddle.length - i &&
      oldMiddle[oldMiddle.length - 1 - j].type === newMiddle[newMiddle.length - 1 - j].type) j++;
  for (let k = 0; k < j; k++) {
    syncBlock(childAt(head + oldMiddle.length - j + k), oldMiddle[oldMiddle.length - j + k],
      newMiddle[newMiddle.length - j + k]);
  }
  const removeCount = oldMiddle.length - i - j;
  if (removeCount > 0) parent.delete(head + i, removeCount);
  const inserted = newMiddle.slice(i, newMiddle.length - j).map(blockToY);
  if (inserted.length > 0) parent.insert(head + i, inserted);
}
