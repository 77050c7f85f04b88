// The picture reader's Web Worker: its messages, around the reader module
// (QevReader, convertpicture.cpp and the picture library's readers), so that
// a visitor's picture is read and converted off the page's thread and the
// demo goes on drawing. The page posts { file, program }: the chosen File
// and the reader's WebAssembly, compiled once by the page and made into a
// module here on the first job. The answer is { pcx } (the demo's picture,
// its bytes handed over), or { refusal, name } (why, and the name of the
// browser's error where the file itself could not be read). A reader built
// as a module of its own (the HEIF reader) joins the same way: the page adds
// { module, script, what }, its name, its script and its name in words, and
// the worker loads the
// script with importScripts at the first file of its format and makes the
// module from its own compiled program.
'use strict';

var PCX_ROOM = 1 << 21;                 // more than the largest PCX of the frame
var VISITOR_FILE = '/visitor-picture';  // in the module's file system, while it is read
var modules = {};                       // each reader module, by its name, once asked for

// The module name (its script loaded first where it is not this one's,
// what naming it in a refusal) on its compiled program.
function makeModule(name, script, what, program) {
  if (typeof self[name] !== 'function') {
    try {
      importScripts(script);
    } catch (error) {
      throw new Error(what + ' could not be loaded (' + script + ': ' + (error && error.name || error) + ')');
    }
  }
  return self[name]({
    instantiateWasm: function (imports, receive) {
      WebAssembly.instantiate(program, imports).then(function (instance) { receive(instance, program); });
      return {};
    },
    print: function (text) { console.log(text); },
    printErr: function (text) { console.log(text); }
  });
}

// A size in words: 2.6 GB, 576 MB, 12 kB.
function inWords(bytes) {
  if (bytes >= 1e9) return (bytes / 1e9).toFixed(1) + ' GB';
  if (bytes >= 1e6) return Math.round(bytes / 1e6) + ' MB';
  return Math.ceil(bytes / 1e3) + ' kB';
}

// The PCX the module writes for the file at VISITOR_FILE, or its reason for
// writing none.
function convertInModule(module) {
  var name = new TextEncoder().encode(VISITOR_FILE + '\0');
  var path = module._malloc(name.length), output = module._malloc(PCX_ROOM);
  if (!path || !output) {
    module._free(path);
    module._free(output);
    throw new Error('there is not enough memory for it');
  }
  module.HEAPU8.set(name, path);
  var size = module._ConvertFileToPcx(path, output);
  var pcx = module.HEAPU8.slice(output, output + size);
  module._free(path);
  module._free(output);
  if (!size) throw new Error(module.UTF8ToString(module._PictureRefusal()));
  return pcx;
}

// The visitor's picture as the demo's, once its size in bytes is one a
// picture within the tool's limits can have (the module's bound): a larger
// file is refused before a byte of it is read.
async function readPicture(file, module) {
  var most = module._PictureFileLimit();
  if (file.size > most)
    throw new Error('it is ' + inWords(file.size) + ', and no picture the demo takes is larger than ' +
                    inWords(most));
  // The file system keeps the very bytes read, not a copy of them.
  module.FS.writeFile(VISITOR_FILE, new Uint8Array(await file.arrayBuffer()), { canOwn: true });
  try {
    return convertInModule(module);
  } finally {
    module.FS.unlink(VISITOR_FILE);
  }
}

self.onmessage = async function (event) {
  var job = event.data;
  try {
    var name = job.module || 'QevReader';
    if (!modules[name]) modules[name] = makeModule(name, job.script, job.what, job.program);
    var pcx = await readPicture(job.file, await modules[name]);
    self.postMessage({ pcx: pcx }, [pcx.buffer]);
  } catch (error) {
    self.postMessage({ refusal: String(error && error.message || error), name: error && error.name });
  }
};
