// The Plain rich-document vocabulary: every node and mark type the bundle
// accepts, answers and keeps in a shared document. Content with any other
// type is refused with an error text that starts with "unsupported-schema",
// which the application reads as "made by a newer editor".

export const UNSUPPORTED = 'unsupported-schema';
export const NEEDS_BROWSER = 'needs-browser';
// Content nested deeper than the bundle reads: refused as such, never read as
// a newer editor's.
export const TOO_DEEP = 'too-deep';

// kind: textblock (inline content), container (block content) or atom.
// attrs: the node's attributes with their defaults, in the stored order.
export const BLOCKS = {
  paragraph: { kind: 'textblock' },
  heading: { kind: 'textblock', attrs: { level: 1 } },
  codeBlock: { kind: 'textblock', attrs: { language: null }, code: true },
  blockquote: { kind: 'container' },
  bulletList: { kind: 'container' },
  orderedList: { kind: 'container', attrs: { start: 1, type: null } },
  listItem: { kind: 'container' },
  table: { kind: 'container', attrs: { caption: '' } },
  tableRow: { kind: 'container' },
  tableHeader: { kind: 'container' },
  tableCell: { kind: 'container' },
  horizontalRule: { kind: 'atom' },
  writingImage: {
    kind: 'atom',
    attrs: { fileId: '', path: '', src: '', alt: '', caption: '', width: 100, align: 'center' },
  },
};

export const INLINE = {
  text: {},
  hardBreak: {},
  citation: { attrs: { paperIds: '', keys: '', label: '' } },
};

// Marks in rank order: a node's marks are kept sorted by it.
export const MARK_RANK = ['link', 'bold', 'code', 'italic', 'strike', 'underline', 'writingComment'];

export class SchemaError extends Error {
  constructor(detail) {
    super(UNSUPPORTED + ': ' + detail);
    this.name = 'SchemaError';
  }
}

export function rankOf(type) {
  return MARK_RANK.indexOf(type);
}

export function isMarkType(type) {
  return rankOf(type) >= 0;
}

export function kindOf(type) {
  const spec = Object.prototype.hasOwnProperty.call(BLOCKS, type) ? BLOCKS[type] : null;
  return spec === null ? null : spec.kind;
}

export function isInlineType(type) {
  return Object.prototype.hasOwnProperty.call(INLINE, type);
}

function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function typeOf(node) {
  if (!isObject(node)) throw new Error('a node must be an object');
  if (typeof node.type !== 'string') throw new Error('a node needs a type');
  return node.type;
}

function attrsOf(node) {
  if (node.attrs === undefined || node.attrs === null) return {};
  if (!isObject(node.attrs)) throw new Error('the attrs of ' + node.type + ' must be an object');
  return node.attrs;
}

function listOf(value, what) {
  if (value === undefined || value === null) return [];
  if (!Array.isArray(value)) throw new Error(what + ' must be a list');
  return value;
}

// Marks in rank order, each type once; text inside code carries no other mark.
export function normaliseMarks(marks) {
  const byType = {};
  for (const mark of listOf(marks, 'marks')) {
    if (!isObject(mark) || typeof mark.type !== 'string') throw new Error('a mark needs a type');
    if (!isMarkType(mark.type)) throw new SchemaError('mark type ' + JSON.stringify(mark.type));
    if (byType[mark.type] !== undefined) continue;
    const copy = { type: mark.type };
    const attrs = attrsOf(mark);
    if (Object.keys(attrs).length > 0) copy.attrs = Object.assign({}, attrs);
    byType[mark.type] = copy;
  }
  if (byType.code !== undefined) return [byType.code];
  return MARK_RANK.filter((type) => byType[type] !== undefined).map((type) => byType[type]);
}

function cleanAttrs(spec, given) {
  if (spec.attrs === undefined) return undefined;
  const out = {};
  for (const name of Object.keys(spec.attrs)) {
    out[name] = Object.prototype.hasOwnProperty.call(given, name) ? given[name] : spec.attrs[name];
  }
  return out;
}

// Deepest nesting the bundle accepts; deeper content is refused rather than
// walked, so that hostile input cannot exhaust the engine's stack.
export const MAX_DEPTH = 64;

// A checked copy of an inline node in the stored shape.
export function checkInline(node, inCode) {
  const type = typeOf(node);
  if (!isInlineType(type)) {
    if (kindOf(type) !== null) throw new Error('block ' + type + ' inside a textblock');
    throw new SchemaError('node type ' + JSON.stringify(type));
  }
  const out = { type };
  if (type === 'text') {
    if (typeof node.text !== 'string') throw new Error('a text node needs a text');
    out.text = node.text;
  } else {
    const attrs = cleanAttrs(INLINE[type], attrsOf(node));
    if (attrs !== undefined) out.attrs = attrs;
  }
  const marks = inCode ? [] : normaliseMarks(node.marks);
  if (marks.length > 0) out.marks = marks;
  return out;
}

// A checked copy of a block node in the stored shape (attributes with their
// defaults, empty content left out, adjacent texts with equal marks merged).
export function checkBlock(node, depth) {
  const type = typeOf(node);
  if (depth > MAX_DEPTH) throw new Error(TOO_DEEP + ': the content is nested more than ' + MAX_DEPTH + ' levels deep');
  const kind = kindOf(type);
  if (kind === null) {
    if (isInlineType(type)) throw new Error('inline ' + type + ' outside a textblock');
    throw new SchemaError('node type ' + JSON.stringify(type));
  }
  const spec = BLOCKS[type];
  const out = { type };
  const attrs = cleanAttrs(spec, attrsOf(node));
  if (attrs !== undefined) out.attrs = attrs;
  const content = listOf(node.content, 'the content of ' + type);
  if (kind === 'textblock') {
    const inline = mergeInline(content.map((child) => checkInline(child, spec.code === true)));
    if (inline.length > 0) out.content = inline;
  } else if (kind === 'container') {
    const blocks = content.map((child) => checkBlock(child, depth + 1));
    if (type === 'listItem' && (blocks.length === 0 || blocks[0].type !== 'paragraph')) {
      blocks.unshift({ type: 'paragraph' });
    }
    if (blocks.length > 0) out.content = blocks;
  }
  return out;
}

export function checkBlocks(list) {
  return listOf(list, 'blocks').map((block) => checkBlock(block, 0));
}

export function sameMarks(a, b) {
  const left = a || [];
  const right = b || [];
  if (left.length !== right.length) return false;
  for (let i = 0; i < left.length; i++) {
    if (left[i].type !== right[i].type) return false;
    if (JSON.stringify(left[i].attrs || null) !== JSON.stringify(right[i].attrs || null)) return false;
  }
  return true;
}

// Drops empty texts and joins neighbouring texts that carry the same marks.
export function mergeInline(nodes) {
  const out = [];
  for (const node of nodes) {
    if (node.type === 'text' && node.text.length === 0) continue;
    const last = out.length > 0 ? out[out.length - 1] : null;
    if (last !== null && last.type === 'text' && node.type === 'text' && sameMarks(last.marks, node.marks)) {
      out[out.length - 1] = Object.assign({}, last, { text: last.text + node.text });
    } else {
      out.push(node);
    }
  }
  return out;
}
