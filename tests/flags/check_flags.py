#!/usr/bin/env python3
"""What the builds compile the libraries and plug-ins with, against the
flags and warnings of zumka_sources.txt.

  check_flags.py LIST cmake COMPILE_COMMANDS [EXTRA...]
      every source of every lib and plugin line in CMake's compile commands
      (CMAKE_EXPORT_COMPILE_COMMANDS); EXTRA are the instrumentation options
      the build adds on top (sanitizers, fuzzer)
  check_flags.py LIST octave OBJDIR
      the compile commands in the logs zumka_build writes (mkoctfile -v)
  check_flags.py LIST package SCRATCH
      the package made by tools/make-dist.sh in SCRATCH: the FLAGS line of
      its src/Makefile and the CXXFLAGS of the recipes (make -n)

Besides the list's flags, a command may hold only include directories,
defines (not NDEBUG), -fPIC, -pthread, the file names, dependency output,
the given EXTRA options and, for mkoctfile, the options Octave adds to
every compilation whatever CXXFLAGS says (mkoctfile -p ALL_CXXFLAGS,
CPPFLAGS). Exits non-zero with a line per mismatch.
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def read_list(path):
    entries = {}
    libs = {}
    for line in open(path):
        line = line.strip()
        if not line or line.startswith('#'):
            continue
        head, rest = line.split(':', 1)
        head = head.split()
        items = rest.split('|')[0].split()
        if head[0] in ('lib', 'plugin'):
            libs[head[1]] = (head[0], items)
        else:
            entries[head[0]] = items
    expected = entries['flags'] + entries.get('warnings', [])
    return expected, entries.get('common', []), libs


def expand_response_files(args, directory):
    out = []
    for a in args:
        if a.startswith('@'):
            with open(os.path.join(directory, a[1:])) as f:
                out.extend(expand_response_files(shlex.split(f.read()), directory))
        else:
            out.append(a)
    return out


WITH_ARGUMENT = {'-o', '-MT', '-MF', '-MQ', '-isystem', '-I', '-D', '-include', '-x'}
ALWAYS_ALLOWED = {'-c', '-MD', '-MMD', '-MP', '-fPIC', '-pthread'}


def flags_of(args, allowed_extra):
    """The options of a compile command that are not file names, include
    directories, defines or otherwise allowed; NDEBUG counts."""
    kept = []
    extra = list(allowed_extra)
    skip = False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a in WITH_ARGUMENT:
            skip = True
            continue
        if a in ALWAYS_ALLOWED or a.startswith('-I') or not a.startswith('-'):
            continue
        if a.startswith('-D') and not re.match(r'-DNDEBUG(=|$)', a):
            continue
        if a in extra:
            extra.remove(a)
            continue
        kept.append(a)
    return kept


def compare(what, got, expected, problems):
    if got != expected:
        problems.append('%s: compiled with %s, the list says %s'
                        % (what, ' '.join(got) or '(nothing)', ' '.join(expected)))


def check_cmake(list_path, commands_path, extra, problems):
    expected, common, libs = read_list(list_path)
    root = ROOT
    commands = json.load(open(commands_path))
    for name, (kind, sources) in sorted(libs.items()):
        want = {os.path.join(root, s) for s in sources + (common if kind == 'plugin' else [])}
        mark = '/CMakeFiles/%s.dir/' % name
        seen = set()
        for c in commands:
            args = c['arguments'] if 'arguments' in c else shlex.split(c['command'])
            args = expand_response_files(args, c['directory'])
            output = c.get('output') or (args[args.index('-o') + 1] if '-o' in args else '')
            if mark not in '/' + output.replace('\\', '/'):
                continue
            src = os.path.normpath(os.path.join(c['directory'], c['file']))
            seen.add(src)
            compare('%s %s' % (name, os.path.relpath(src, root)), flags_of(args, extra), expected, problems)
        if seen != want:
            problems.append('%s: compiled %s, the list has %s'
                            % (name, sorted(os.path.relpath(s, root) for s in seen),
                               sorted(os.path.relpath(s, root) for s in want)))


def octave_own_flags():
    """What mkoctfile adds to a compilation whatever CXXFLAGS holds."""
    env = dict(os.environ, CXXFLAGS='-DZUMKA_CHECK_FLAGS')
    def p(var):
        return subprocess.run(['mkoctfile', '-p', var], env=env, check=True,
                              capture_output=True, text=True).stdout.split()
    own = p('ALL_CXXFLAGS') + p('CPPFLAGS')
    return [a for a in own if a != '-DZUMKA_CHECK_FLAGS']


def sources_of(root, list_path, plugin):
    env = dict(os.environ, ZUMKA_SOURCE_LIST=os.path.abspath(list_path))
    out = subprocess.run([os.path.join(root, 'tools', 'plugin_sources.sh'), 'sources', plugin],
                         env=env, check=True, capture_output=True, text=True).stdout.split()
    return {os.path.join(root, s) for s in out}


def check_octave(list_path, objdir, problems):
    expected, _, libs = read_list(list_path)
    root = ROOT
    own = octave_own_flags()
    for name, (kind, _) in sorted(libs.items()):
        if kind != 'plugin':
            continue
        log = os.path.join(objdir, name + '.log')
        if not os.path.exists(log):
            problems.append('%s: no %s' % (name, log))
            continue
        seen = set()
        for line in open(log):
            args = shlex.split(line)
            if '-c' not in args:
                continue
            src = [a for a in args if a.endswith('.cpp')]
            seen.update(os.path.normpath(s) for s in src)
            compare('mkoctfile %s %s' % (name, ' '.join(os.path.relpath(s, root) for s in src)),
                    flags_of(args, own), expected, problems)
        want = sources_of(root, list_path, name)
        if seen != want:
            problems.append('mkoctfile %s: compiled %s, the list has %s'
                            % (name, sorted(os.path.relpath(s, root) for s in seen),
                               sorted(os.path.relpath(s, root) for s in want)))


def check_package(list_path, makefile, problems):
    expected, _, libs = read_list(list_path)
    plugins = sorted(n for n, (k, _) in libs.items() if k == 'plugin')
    text = open(makefile).read()
    m = re.search(r'^FLAGS := (.*)$', text, re.M)
    if not m:
        problems.append('%s: no FLAGS line' % makefile)
    else:
        compare('package FLAGS', flags_of(['cc'] + m.group(1).split(), []), expected, problems)
    # What make would run, with the package's plug-ins not yet built.
    dry = subprocess.run(['make', '-n', '-B', '-C', os.path.dirname(makefile), 'MKOCTFILE=mkoctfile'],
                         check=True, capture_output=True, text=True).stdout
    built = []
    for line in dry.splitlines():
        m = re.match(r'^CXXFLAGS="([^"]*)" mkoctfile --mex .* -o \.\./inst/(\w+)\.mex ', line)
        if m:
            built.append(m.group(2))
            compare('package %s CXXFLAGS' % m.group(2), flags_of(['cc'] + m.group(1).split(), []),
                    expected, problems)
    if sorted(built) != plugins:
        problems.append('package: the Makefile builds %s, the list has %s' % (sorted(built), plugins))


def main():
    list_path, mode, where = sys.argv[1:4]
    problems = []
    if mode == 'cmake':
        check_cmake(list_path, where, sys.argv[4:], problems)
    elif mode == 'octave':
        check_octave(list_path, where, problems)
    elif mode == 'package':
        root = ROOT
        shutil.rmtree(where, ignore_errors=True)
        os.makedirs(where)
        tarball = subprocess.run(['bash', os.path.join(root, 'tools', 'make-dist.sh'), where], check=True,
                                 capture_output=True, text=True).stdout.split()[-1]
        subprocess.run(['tar', '-C', where, '-xzf', tarball], check=True)
        check_package(list_path, os.path.join(where, 'zumka', 'src', 'Makefile'), problems)
    else:
        sys.exit('check_flags: unknown mode ' + mode)
    for p in problems:
        print(p)
    if problems:
        sys.exit(1)
    print('%s: every compilation has the flags of %s' % (mode, list_path))


if __name__ == '__main__':
    main()
