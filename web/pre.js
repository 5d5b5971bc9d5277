// Linked into every program of the web build with --pre-js: runs in the module's own scope,
// before the runtime.

// A main that returns after it has slept (ASYNCIFY) ends in a callback where emscripten 3.1.6
// drops its return value: nothing calls exit(), so Module.onExit never hears of it. Once main
// has first given way, wait for it to be done and exit with what it returned. Once: a page that
// starts main itself (startMain, below) does so before the runtime's postRun, and a second wait
// would replace the first one's handlers (an assertion, in a build with them).
let mainWatched = false;
function exitWhenMainIsDone() {
  if (typeof Asyncify === 'undefined' || !Asyncify.currData) return;  // main is not asleep
  if (mainWatched) return;
  mainWatched = true;
  Asyncify.whenDone().then(function (ret) {
    if (!ABORT) exit(ret);
  }).catch(function (e) {
    if (!(e instanceof ExitStatus)) throw e;
  });
}
Module['postRun'] = [].concat(Module['postRun'] || [], exitWhenMainIsDone);

// For a page that checks something before the program starts (a recording to replay): it sets
// noInitialRun, and starts main with this once the runtime is ready.
Module['startMain'] = function () {
  callMain([]);
  exitWhenMainIsDone();
};

// exit() unwinds the wasm stack by throwing an ExitStatus; after a sleep that throw reaches the
// event loop and would be logged as an uncaught error. It is the normal end of a program.
(function () {
  if (typeof window === 'undefined') return;
  const isExit = function (v) { return v instanceof ExitStatus || v === 'unwind'; };
  window.addEventListener('error', function (e) { if (isExit(e.error)) e.preventDefault(); });
  window.addEventListener('unhandledrejection', function (e) {
    if (isExit(e.reason)) e.preventDefault();
  });
})();

// The bench notes how far the program's memory grew: WebAssembly memory never shrinks, so its
// size at the end is the peak.
Module['memoryBytes'] = function () {
  return wasmMemory ? wasmMemory.buffer.byteLength : 0;
};
