// Editing on the JSON form of a rich document's top-level blocks. Every
// function here is pure: it answers new lists and nodes and shares the
// untouched ones, so that the caller finds what changed by identity.
//
// Positions count UTF-16 code units: a textblock occupies its text length
// plus 2, an atom 1, a container its children plus 2, a text node its
// length, a hard break or citation 1.

import { kindOf, mergeInline, normaliseMarks, rankOf } from './schema.js';

export function inlineSize(node) {
  return node.type === 'text' ? node.text.length : 1;
}

// The loops here and on every keystroke's path count through indexes: Babel
// lowers `for...of` to an iterator that allocates an object for each step,
// and Qt's engine collects its whole heap once enough such garbage piled up.
export function inlineLength(content) {
  let length = 0;
  if (!content) return length;
  for (let i = 0; i < content.length; i++) length += inlineSize(content[i]);
  return length;
}

export function nodeSize(node) {
  const kind = kindOf(node.type);
  if (kind === 'textblock') return inlineLength(node.content) + 2;
  if (kind === 'atom') return 1;
  let size = 2;
  const children = node.content || [];
  for (let i = 0; i < children.length; i++) size += nodeSize(children[i]);
  return size;
}

export function withContent(node, content) {
  const copy = Object.assign({}, node);
  if (content.length > 0) copy.content = content;
  else delete copy.content;
  return copy;
}

// The inline nodes between two offsets of a textblock's content.
export function sliceInline(content, from, to) {
  const out = [];
  let offset = 0;
  const nodes = content || [];
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i];
    const size = inlineSize(node);
    const start = Math.max(from, offset);
    const end = Math.min(to, offset + size);
    if (start < end) {
      if (node.type === 'text') out.push(Object.assign({}, node, { text: node.text.slice(start - offset, end - offset) }));
      else out.push(node);
    }
    offset += size;
  }
  return out;
}

export function spliceInline(content, from, to, inserted) {
  const length = inlineLength(content);
  return mergeInline(sliceInline(content, 0, from).concat(inserted, sliceInline(content, to, length)));
}

// Where a position lies: the chain of nodes from the top level down to the
// deepest node that holds it. Each step is {node, index, pos} (pos: where the
// node opens). `textblock` is the last step when the position lies in a
// textblock's text, with `offset` into it.
export function resolve(blocks, position) {
  const steps = [];
  let list = blocks;
  let base = 0; // position where `list`'s first node opens
  for (;;) {
    let found = false;
    let at = base;
    for (let i = 0; i < list.length; i++) {
      const node = list[i];
      const size = nodeSize(node);
      if (position > at && position < at + size) {
        steps.push({ node, index: i, pos: at });
        const kind = kindOf(node.type);
        if (kind === 'textblock') {
          return { steps, textblock: steps[steps.length - 1], offset: position - at - 1, inTextblock: true };
        }
        list = node.content || [];
        base = at + 1;
        found = true;
        break;
      }
      at += size;
    }
    if (!found) {
      // Between nodes of `list`: the index of the node after the position.
      let index = 0;
      let p = base;
      while (index < list.length && p < position) {
        p += nodeSize(list[index]);
        index++;
      }
      return { steps, between: { list, index, pos: p }, inTextblock: false };
    }
  }
}

// Textblocks in document order with their paths, opening positions and sizes.
export function textblocks(blocks) {
  const out = [];
  const walk = (list, path, base, depth) => {
    let at = base;
    for (let i = 0; i < list.length; i++) {
      const node = list[i];
      const kind = kindOf(node.type);
      if (kind === 'textblock') out.push({ node, path: path.concat([i]), pos: at, start: at + 1, length: inlineLength(node.content) });
      else if (kind === 'container' && depth < 200) walk(node.content || [], path.concat([i]), at + 1, depth + 1);
      at += nodeSize(node);
    }
  };
  walk(blocks, [], 0, 0);
  return out;
}

export function atoms(blocks) {
  const out = [];
  const walk = (list, path, base, depth) => {
    let at = base;
    for (let i = 0; i < list.length; i++) {
      const node = list[i];
      const kind = kindOf(node.type);
      if (kind === 'atom') out.push({ node, path: path.concat([i]), pos: at });
      else if (kind === 'container' && depth < 200) walk(node.content || [], path.concat([i]), at + 1, depth + 1);
      at += nodeSize(node);
    }
  };
  walk(blocks, [], 0, 0);
  return out;
}

export function docSize(blocks) {
  let size = 0;
  for (let i = 0; i < blocks.length; i++) size += nodeSize(blocks[i]);
  return size;
}

export function nodeAt(blocks, path) {
  let node = null;
  let list = blocks;
  for (const index of path) {
    node = list[index];
    list = (node && node.content) || [];
  }
  return node;
}

// A copy of the tree with the node at `path` replaced by the nodes `nodes`.
export function replaceAt(blocks, path, nodes) {
  if (path.length === 1) return blocks.slice(0, path[0]).concat(nodes, blocks.slice(path[0] + 1));
  const parent = blocks[path[0]];
  const content = replaceAt(parent.content || [], path.slice(1), nodes);
  return blocks.slice(0, path[0]).concat([withContent(parent, content)], blocks.slice(path[0] + 1));
}

// The textblock at the position, or the nearest one after it (else before it).
export function textblockNear(blocks, position) {
  const all = textblocks(blocks);
  let best = null;
  for (let i = 0; i < all.length; i++) {
    const tb = all[i];
    if (position >= tb.start && position <= tb.start + tb.length) return tb;
    if (best === null && tb.start >= position) best = tb;
  }
  if (best !== null) return best;
  return all.length > 0 ? all[all.length - 1] : null;
}

export function textblockAt(blocks, position) {
  const all = textblocks(blocks);
  for (let i = 0; i < all.length; i++) {
    const tb = all[i];
    if (position >= tb.start && position <= tb.start + tb.length) return tb;
  }
  return null;
}

// Cuts the tree between a point in one textblock and a point in a later one
// (or the same), joining what is left of both into the first.
export function deleteBetween(blocks, a, b) {
  if (a.path.join('.') === b.path.join('.')) {
    const node = a.node;
    return replaceAt(blocks, a.path, [withContent(node, spliceInline(node.content, a.offset, b.offset, []))]);
  }
  const tail = sliceInline(b.node.content, b.offset, inlineLength(b.node.content));
  const cut = (list, pa, pb) => {
    if (pa[0] === pb[0]) {
      const node = list[pa[0]];
      return list.slice(0, pa[0]).concat([withContent(node, cut(node.content || [], pa.slice(1), pb.slice(1)))],
        list.slice(pa[0] + 1));
    }
    const left = truncateAfter(list[pa[0]], pa.slice(1), a.offset, tail);
    const right = truncateBefore(list[pb[0]], pb.slice(1));
    return list.slice(0, pa[0]).concat([left], right === null ? [] : [right], list.slice(pb[0] + 1));
  };
  return cut(blocks, a.path, b.path);
}

function truncateAfter(node, path, offset, tail) {
  if (path.length === 0) {
    return withContent(node, mergeInline(sliceInline(node.content, 0, offset).concat(tail)));
  }
  const content = node.content || [];
  return withContent(node, content.slice(0, path[0]).concat([truncateAfter(content[path[0]], path.slice(1), offset, tail)]));
}

function truncateBefore(node, path) {
  if (path.length === 0) return null;
  const content = node.content || [];
  const child = truncateBefore(content[path[0]], path.slice(1));
  let rest = (child === null ? [] : [child]).concat(content.slice(path[0] + 1));
  if (rest.length === 0) return null;
  if (node.type === 'listItem' && rest[0].type !== 'paragraph') rest = [{ type: 'paragraph' }].concat(rest);
  return withContent(node, rest);
}

// Point {path, offset, node} of a textblock for a position inside it.
export function pointAt(blocks, position) {
  const tb = textblockAt(blocks, position);
  if (tb === null) return null;
  return { path: tb.path, offset: position - tb.start, node: tb.node, start: tb.start };
}

// Marks and their changes over a range of a textblock's content.
export function mapMarks(content, from, to, change) {
  const length = inlineLength(content);
  const middle = sliceInline(content, from, to).map((node) => {
    const marks = change(node.marks || []);
    const copy = Object.assign({}, node);
    if (marks.length > 0) copy.marks = marks;
    else delete copy.marks;
    return copy;
  });
  return mergeInline(sliceInline(content, 0, from).concat(middle, sliceInline(content, to, length)));
}

export function addMark(marks, mark) {
  if (marks.some((m) => m.type === 'code') && mark.type !== 'code') return marks;
  if (mark.type === 'code') return [mark];
  const rest = marks.filter((m) => m.type !== mark.type);
  rest.push(mark);
  rest.sort((x, y) => rankOf(x.type) - rankOf(y.type));
  return normaliseMarks(rest);
}

export function removeMark(marks, type) {
  return marks.filter((m) => m.type !== type);
}

export function marksAt(content, offset) {
  // The marks a character typed at `offset` takes: those of the text before
  // it, else of the text after it at the start of the block.
  let at = 0;
  let before = null;
  let after = null;
  const nodes = content || [];
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i];
    const size = inlineSize(node);
    if (offset > at && offset <= at + size) before = node;
    if (after === null && offset >= at && offset < at + size) after = node;
    at += size;
  }
  const node = before !== null ? before : after;
  const marks = node !== null && node.marks ? node.marks : [];
  // A link or a comment ends where the user ended it: text typed at either
  // edge stays outside; only text typed inside takes it.
  const has = (other, mark) =>
    other !== null && (other.marks || []).some((own) => own.type === mark.type && JSON.stringify(own.attrs) === JSON.stringify(mark.attrs));
  return marks.filter((mark) => (mark.type !== 'link' && mark.type !== 'writingComment') || (has(before, mark) && has(after, mark)));
}

export function textOf(content) {
  return (content || []).map((node) => (node.type === 'text' ? node.text : node.type === 'hardBreak' ? '\n' : '\ufffc')).join('');
}
