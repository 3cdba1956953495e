// Builds a script bundle for Qt's script engine: esbuild bundles an entry
// (src/bridge.js with Yjs for collaboration, src/math.js with MathJax for
// typesetting) into one script, Babel lowers it to ES5 (Qt's script engine
// rejects newer syntax and mishandles arrow functions in derived
// constructors), and the entry's prelude with the engine shims is put in
// front. The output is then parsed again and refused if any syntax newer than
// ES5 survived.
//
//   node build.mjs [--entry src/bridge.js] [--prelude src/prelude.js] --out <file>

import { mkdir, readFile, rename, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import babel from '@babel/core';
import * as esbuild from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));

function option(argv, name, fallback) {
  const at = argv.indexOf(name);
  if (at < 0) {
    if (fallback !== undefined) return fallback;
    throw new Error('usage: node build.mjs [--entry <file>] [--prelude <file>] --out <file>');
  }
  if (at + 1 >= argv.length) throw new Error(`${name} needs a value`);
  return argv[at + 1];
}

async function bundle(entry) {
  const yjs = JSON.parse(await readFile(join(here, 'node_modules/yjs/package.json'), 'utf8'));
  const yProtocols = JSON.parse(await readFile(join(here, 'node_modules/y-protocols/package.json'), 'utf8'));
  const result = await esbuild.build({
    entryPoints: [join(here, entry)],
    absWorkingDir: here,
    bundle: true,
    write: false,
    format: 'iife',
    // Browser builds of lib0: Web Crypto (shimmed), no Node modules.
    platform: 'browser',
    // Babel does all the lowering; esbuild only has to understand the input.
    target: 'esnext',
    charset: 'utf8',
    legalComments: 'eof',
    define: {
      __YJS_VERSION__: JSON.stringify(yjs.version),
      __Y_PROTOCOLS_VERSION__: JSON.stringify(yProtocols.version),
    },
    logLevel: 'warning',
  });
  return result.outputFiles[0].text;
}

function lower(code) {
  const result = babel.transformSync(code, {
    babelrc: false,
    configFile: false,
    sourceType: 'script',
    compact: false,
    presets: [['@babel/preset-env', { targets: { ie: '11' }, forceAllTransforms: true, modules: false }]],
  });
  return result.code;
}

// Syntax that an ES5 engine cannot parse, found by walking the output's tree.
function newerSyntax(code) {
  const ast = babel.parseSync(code, { babelrc: false, configFile: false, sourceType: 'script' });
  const found = [];
  const report = (path, what) => {
    const loc = path.node.loc ? path.node.loc.start : { line: 0, column: 0 };
    found.push(`${loc.line}:${loc.column + 1}: ${what}`);
  };
  const always = [
    'ArrowFunctionExpression', 'ClassDeclaration', 'ClassExpression', 'TemplateLiteral',
    'TaggedTemplateExpression', 'SpreadElement', 'RestElement', 'ForOfStatement', 'ObjectPattern',
    'ArrayPattern', 'AssignmentPattern', 'YieldExpression', 'AwaitExpression', 'MetaProperty', 'Super',
    'Import', 'BigIntLiteral', 'OptionalMemberExpression', 'OptionalCallExpression', 'ImportExpression',
    'ClassPrivateProperty', 'PrivateName', 'StaticBlock',
  ];
  const visitor = {};
  for (const type of always) visitor[type] = (path) => report(path, type);
  Object.assign(visitor, {
    VariableDeclaration(path) {
      if (path.node.kind !== 'var') report(path, path.node.kind);
    },
    Function(path) {
      if (path.node.generator) report(path, 'generator function');
      if (path.node.async) report(path, 'async function');
    },
    ObjectProperty(path) {
      if (path.node.computed) report(path, 'computed property key');
      if (path.node.shorthand) report(path, 'shorthand property');
    },
    ObjectMethod(path) {
      if (path.node.kind === 'method') report(path, 'method shorthand');
      if (path.node.computed) report(path, 'computed property key');
    },
    BinaryExpression(path) {
      if (path.node.operator === '**') report(path, '**');
    },
    LogicalExpression(path) {
      if (path.node.operator === '??') report(path, '??');
    },
    AssignmentExpression(path) {
      if (['**=', '&&=', '||=', '??='].includes(path.node.operator)) report(path, path.node.operator);
    },
    RegExpLiteral(path) {
      if (/[uysdv]/.test(path.node.flags)) report(path, `regular expression flags /${path.node.flags}`);
    },
    NumericLiteral(path) {
      const raw = path.node.extra && path.node.extra.raw;
      if (raw && /^0[bBoO]|_/.test(raw)) report(path, `number literal ${raw}`);
    },
    StringLiteral(path) {
      const raw = path.node.extra && path.node.extra.raw;
      if (raw && /\\u\{/.test(raw)) report(path, 'code point escape');
    },
  });
  babel.traverse(ast, visitor);
  return found;
}

async function main() {
  const argv = process.argv.slice(2);
  const out = option(argv, '--out');
  const entry = option(argv, '--entry', 'src/bridge.js');
  const prelude = await readFile(join(here, option(argv, '--prelude', 'src/prelude.js')), 'utf8');
  const lowered = lower(await bundle(entry));
  const text = [
    '// Generated by js/build.mjs from js/src: do not edit.',
    prelude.trimEnd(),
    '(function () {',
    "'use strict';",
    lowered.trimEnd(),
    '}).call(this);',
    '',
  ].join('\n');

  const found = newerSyntax(text);
  if (found.length > 0) {
    const shown = found.slice(0, 20).join('\n  ');
    throw new Error(`the bundle still holds syntax newer than ES5 (${found.length}):\n  ${shown}`);
  }

  await mkdir(dirname(out), { recursive: true });
  const partial = `${out}.${process.pid}.partial`;
  await writeFile(partial, text, 'utf8');
  await rename(partial, out);
}

main().catch((error) => {
  console.error(`build.mjs: ${error.message}`);
  process.exit(1);
});
