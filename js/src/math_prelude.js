// Runs before the typesetting bundle, in the engine's global scope. Qt 6.4's
// script engine lacks globalThis; MathJax needs nothing else from the host.
// Written in ES5 by hand because it is not lowered by Babel.
(function (global) {
  'use strict';
  if (typeof global.globalThis === 'undefined') {
    global.globalThis = global;
  }
})(this);
