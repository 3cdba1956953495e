// The typesetting bundle's entry point: MathJax with TeX input and SVG
// output over its DOM-free adaptor. The application calls
// QuorvelMath.typeset(tex, display) and gets {ok: true, svg} with one
// self-contained SVG document, or {ok: false, error} when the source is not
// TeX that MathJax can parse. It never throws and never shows an error
// rendering in place of the formula: the application shows the source then.

import { mathjax } from 'mathjax-full/js/mathjax.js';
import { TeX } from 'mathjax-full/js/input/tex.js';
import { SVG } from 'mathjax-full/js/output/svg.js';
import { liteAdaptor } from 'mathjax-full/js/adaptors/liteAdaptor.js';
import { RegisterHTMLHandler } from 'mathjax-full/js/handlers/html.js';

import 'mathjax-full/js/input/tex/base/BaseConfiguration.js';
import 'mathjax-full/js/input/tex/ams/AmsConfiguration.js';
import 'mathjax-full/js/input/tex/newcommand/NewcommandConfiguration.js';
import 'mathjax-full/js/input/tex/boldsymbol/BoldsymbolConfiguration.js';
import 'mathjax-full/js/input/tex/braket/BraketConfiguration.js';
import 'mathjax-full/js/input/tex/cancel/CancelConfiguration.js';
import 'mathjax-full/js/input/tex/color/ColorConfiguration.js';
import 'mathjax-full/js/input/tex/mathtools/MathtoolsConfiguration.js';

const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);

// An undefined macro or a syntax error is a failure, not a red error box.
const tex = new TeX({
  packages: ['base', 'ams', 'newcommand', 'boldsymbol', 'braket', 'cancel', 'color', 'mathtools'],
  formatError: (jax, error) => {
    throw error;
  },
});
// Each formula carries its own glyph paths, so every SVG stands alone.
const svg = new SVG({ fontCache: 'none' });
const page = mathjax.document('', { InputJax: tex, OutputJax: svg });

function typeset(source, display) {
  try {
    if (typeof source !== 'string') throw new Error('the source must be a text');
    const node = page.convert(source, { display: display === true });
    const out = adaptor.firstChild(node);
    return { ok: true, svg: adaptor.outerHTML(out) };
  } catch (error) {
    return { ok: false, error: String((error && error.message) || error) };
  } finally {
    // Nothing of one formula is kept for the next.
    page.reset();
  }
}

globalThis.QuorvelMath = { typeset };
