#!/usr/bin/env node
// The `quorrin` command of the npm package: runs the prebuilt binary of this
// platform, which npm installed as one of the package's optional
// dependencies, with this command's arguments, environment and standard
// streams, and ends as the binary ended: with its exit status, or by the
// signal that ended it.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// Platform package of each platform (process.platform, process.arch), and
// the binary's path inside it.
const PLATFORMS = {
  'linux x64': ['@quorrin/linux-x64', 'bin/quorrin'],
  'linux arm64': ['@quorrin/linux-arm64', 'bin/quorrin'],
  'win32 x64': ['@quorrin/win32-x64', 'bin/quorrin.exe'],
};

// Signals that would end this process while the binary goes on. On POSIX
// each is passed on to the binary, which ends as it ends on them (one from
// the terminal reaches both, and the second changes nothing for the
// binary). On Windows the console's Ctrl-C, Ctrl-Break and close reach the
// binary itself, and this process only waits for it to end.
const PASSED_ON = process.platform === 'win32' ? [] : ['SIGHUP', 'SIGINT', 'SIGQUIT', 'SIGTERM', 'SIGUSR2'];
const WAITED_OUT = process.platform === 'win32' ? ['SIGINT', 'SIGBREAK', 'SIGHUP'] : [];

// Written at once, so that exit cannot cut it short where standard error is a pipe.
function fail(message) {
  fs.writeSync(2, `quorrin: ${message}\n`);
  process.exit(1);
}

// The binary's path, or a message that says why there is none.
function locate(platform, arch) {
  const key = `${platform} ${arch}`;
  if (!Object.prototype.hasOwnProperty.call(PLATFORMS, key)) {
    const known = Object.keys(PLATFORMS).map((k) => k.replace(' ', '-')).join(', ');
    return { message: `there is no prebuilt binary for ${platform}-${arch}, only for ${known}; ` +
                      'quorrin builds from its source archive on other systems' };
  }
  const [name, binary] = PLATFORMS[key];
  let manifest;
  try {
    manifest = require.resolve(`${name}/package.json`);
  } catch (error) {
    return { message: `the binary for ${platform}-${arch} is missing: the package ${name} is not ` +
                      'installed. npm installs it with quorrin as an optional dependency, so an ' +
                      'install with --omit=optional (or --no-optional) leaves it out; install ' +
                      'quorrin again without that option.' };
  }
  return { path: path.join(path.dirname(manifest), binary) };
}

function run(binary) {
  // The handlers are in place before the binary starts: a signal that came
  // between the two would end this process and leave the binary running.
  // Node runs them only once this function has returned, the binary started.
  let child = null;
  const handlers = new Map();
  for (const signal of PASSED_ON) handlers.set(signal, () => child.kill(signal));
  for (const signal of WAITED_OUT) handlers.set(signal, () => {});
  for (const [signal, handler] of handlers) process.on(signal, handler);
  child = childProcess.spawn(binary, process.argv.slice(2), { stdio: 'inherit' });
  child.on('error', (error) => fail(`cannot run ${binary}: ${error.code || error.message}`));
  child.on('exit', (code, signal) => {
    for (const [name, handler] of handlers) process.removeListener(name, handler);
    if (signal === null) process.exit(code);
    // Ended by a signal: this process ends by the same one, so that whoever
    // started it sees what a direct start shows; where Node keeps a signal
    // from ending it (SIGPIPE), with the status a shell gives for it.
    process.kill(process.pid, signal);
    setTimeout(() => process.exit(128 + (os.constants.signals[signal] || 0)), 1000);
  });
}

const found = locate(process.platform, process.arch);
if (found.message) fail(found.message);
run(found.path);
