#!/usr/bin/python3
"""Turns the results of bench/run.sh into one Markdown summary with ratios and targets.
Usage: summarize.py RESULTS_DIR N BIG_N"""
import json
import os
import statistics
import sys

results, n, big_n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
lines = []
out = lines.append


def load(name):
    path = os.path.join(results, name)
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return {r['command']: r for r in json.load(f)['results']}


def median(runs, name):
    r = runs.get(name)
    return statistics.median(r['times']) if r else None


def fmt(seconds):
    return '-' if seconds is None else '%.3f s' % seconds


def ratio(a, b):
    return '-' if a is None or b is None else '%.2f' % (a / b)


def verdict(ok):
    return '-' if ok is None else ('met' if ok else '**missed**')


def check(a, b, limit, below=True):
    if a is None or b is None:
        return None
    return a / b <= limit if below else a / b >= limit


with open(os.path.join(results, 'machine.txt')) as f:
    for line in f:
        out('    ' + line.rstrip())
out('')

# Reading.
read = load('read.json')
ours, floor9, floor1 = median(read, 'ours'), median(read, 'floor9'), median(read, 'floor1')
taglib, mutagen = median(read, 'taglib'), median(read, 'mutagen')
out('## Reading the nine values of %d files (median of whole runs)' % n)
out('')
out('| Program | Median | Files/s | vs floor (9 opens) | vs ours |')
out('|---|---|---|---|---|')
for label, t in [('Tagwright: 9 open-to-close reads per file', ours),
                 ('floor: 9 x (open, read 16 KiB, close) per file', floor9),
                 ('floor: 1 x (open, read 16 KiB, close) per file', floor1),
                 ('TagLib: one open per file, nine values', taglib),
                 ('mutagen: one open per file, nine values', mutagen)]:
    if t is not None:
        out('| %s | %s | %.0f | %s | %s |' % (label, fmt(t), n / t, ratio(t, floor9), ratio(t, ours)))
out('')
out('- Target: ours within 1.5 x the 9-open floor: %s (%s x).' %
    (verdict(check(ours, floor9, 1.5)), ratio(ours, floor9)))
out('- Target: ours faster than TagLib\'s one-open read: %s (ours / TagLib = %s).' %
    (verdict(None if taglib is None else ours < taglib), ratio(ours, taglib)))
out('')

# In-process microbenchmarks.
micro_path = os.path.join(results, 'micro.json')
if os.path.exists(micro_path):
    with open(micro_path) as f:
        bm = {b['run_name']: b for b in json.load(f)['benchmarks'] if b.get('aggregate_name') == 'median'}
    def us(name):
        b = bm.get(name)
        if not b:
            return None
        scale = {'ns': 1e-3, 'us': 1.0, 'ms': 1e3, 's': 1e6}[b['time_unit']]
        return b['real_time'] * scale
    out('## Per file inside one process (Google Benchmark, median of 3 repetitions)')
    out('')
    out('| Benchmark | Time |')
    out('|---|---|')
    for name in sorted(bm):
        out('| %s %s | %.2f us |' % (name, bm[name].get('label', ''), us(name)))
    row, floor_row = us('BM_ReadRow'), us('BM_FloorRow')
    if row and floor_row:
        out('')
        out('- One row (nine reads) against the in-process floor of nine opens and 16 KiB reads: '
            '%.2f x.' % (row / floor_row))
    out('')

# Writing.
grow = load('set-grow.json')
place = load('set-inplace.json')
g_ours, g_taglib, g_mutagen = median(grow, 'ours'), median(grow, 'taglib'), median(grow, 'mutagen')
p_ours, p_taglib, p_mutagen = median(place, 'ours'), median(place, 'taglib'), median(place, 'mutagen')
out('## Setting the album of %d files' % n)
out('')
out('| Program | Header grows (fresh corpus) | Again, in place | in place: them / ours |')
out('|---|---|---|---|')
g_nosync = median(grow, 'ours-without-fdatasync')
for label, g, p in [('Tagwright', g_ours, p_ours),
                    ('Tagwright, fdatasync made a no-op (diagnostic only)', g_nosync, None),
                    ('TagLib', g_taglib, p_taglib), ('mutagen', g_mutagen, p_mutagen)]:
    if g is not None or p is not None:
        out('| %s | %s | %s | %s |' % (label, fmt(g), fmt(p), ratio(p, p_ours) if p else '-'))
out('')
out('- Target: the growing write no slower than TagLib\'s: %s (ours / TagLib = %s).' %
    (verdict(check(g_ours, g_taglib, 1.0)), ratio(g_ours, g_taglib)))
if g_nosync is not None:
    out('- Without durability (diagnostic): ours / TagLib = %s; fdatasync costs %s per file.' % (
        ratio(g_nosync, g_taglib), '-' if g_ours is None else '%.0f us' % ((g_ours - g_nosync) / n * 1e6)))
out('- Target: in place at least 5 x faster than TagLib: %s (%s x) and mutagen: %s (%s x).' %
    (verdict(check(p_taglib, p_ours, 5.0, below=False)), ratio(p_taglib, p_ours),
     verdict(check(p_mutagen, p_ours, 5.0, below=False)), ratio(p_mutagen, p_ours)))
out('')


# The scan.
def scan_runs(name):
    path = os.path.join(results, 'scan-%s.txt' % name)
    if not os.path.exists(path):
        return []
    rows = []
    with open(path) as f:
        for line in f:
            rows.append(dict(kv.split('=', 1) for kv in line.split()))
    return rows


def med(rows, key):
    return statistics.median(float(r[key]) for r in rows) if rows else None


empty, small, big = scan_runs('empty'), scan_runs('small'), scan_runs('big')
one = load('one-pass.json')
base = med(empty, 'init_s') or 0.0
out('## Start-up scan in the real window (offscreen), median of runs')
out('')
out('| Folder | Rows | Initialisation | Scan (minus empty folder) | Count pass + init | Read pass | '
    'Sort + rest | Files/s | Peak RSS | RSS before window |')
out('|---|---|---|---|---|---|---|---|---|---|')
scan_s = {}
for label, rows in [('empty', empty), ('%d files' % n, small), ('%d files' % big_n, big)]:
    if not rows:
        continue
    files = int(rows[0]['files'])
    init = med(rows, 'init_s')
    s = init - base if rows is not empty else init
    scan_s[label] = s
    peak = max(float(r['peak_rss_mib']) for r in rows)
    out('| %s | %d | %s | %s | %s | %s | %s | %s | %.1f MiB | %.1f MiB |' % (
        label, files, fmt(init), fmt(s), fmt(med(rows, 'to_read_s')), fmt(med(rows, 'read_s')),
        fmt(med(rows, 'after_read_s')), '%.0f' % (files / s) if files and s > 0 else '-', peak,
        med(rows, 'rss_before_mib')))
out('')
t_small, t_big = scan_s.get('%d files' % n), scan_s.get('%d files' % big_n)
tl_small, tl_big = median(one, 'taglib-small'), median(one, 'taglib-big')
out('| One pass without a window | %d files | %d files | growth per file |' % (n, big_n))
out('|---|---|---|---|')
out('| Tagwright scan (above) | %s | %s | %s |' % (
    fmt(t_small), fmt(t_big), ratio(t_big and t_big / big_n, t_small and t_small / n)))
out('| TagLib one-pass read | %s | %s | %s |' % (
    fmt(tl_small), fmt(tl_big), ratio(tl_big and tl_big / big_n, tl_small and tl_small / n)))
ob = median(one, 'ours-read-big')
if ob is not None:
    out('| bench_tags read (no window) | %s | %s | %s |' % (
        fmt(ours), fmt(ob), ratio(ob / big_n, ours / n if ours else None)))
out('')
out('- Target: %d files listed within 2 x TagLib\'s one-pass read: %s (%s x).' % (
    n, verdict(check(t_small, tl_small, 2.0)), ratio(t_small, tl_small)))
if big:
    peak_big = max(float(r['peak_rss_mib']) for r in big)
    out('- Target: peak memory under 150 MB with %d rows: %s (%.1f MiB = %.1f MB).' % (
        big_n, verdict(peak_big * 1.048576 < 150), peak_big, peak_big * 1.048576))
if t_small and t_big:
    growth = (t_big / big_n) / (t_small / n)
    out('- Linear growth: time per file at %d files / at %d files = %.2f (1.00 is linear; '
        'TagLib\'s one-pass read on the same folders: %s): %s.' % (
            big_n, n, growth, ratio(tl_big and tl_big / big_n, tl_small and tl_small / n),
            verdict(growth <= 1.25)))

# Clean Filenames.
def clean_runs(name):
    path = os.path.join(results, 'clean-%s.txt' % name)
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [dict(kv.split('=', 1) for kv in line.split()) for line in f if line.strip()]


clean_small, clean_big = clean_runs('small'), clean_runs('big')
if clean_small:
    out('')
    out('## Clean Filenames on every row of the real window (offscreen), median of runs')
    out('')
    out('| Rows | Clean Filenames | Floor: one renameat2 per file | Ratio | Per file |')
    out('|---|---|---|---|---|')
    for rows in (clean_small, clean_big):
        if rows:
            out('| %s | %s | %s | %.2f | %.1f us |' % (
                rows[0]['files'], fmt(med(rows, 'clean_s')), fmt(med(rows, 'floor_s')),
                med(rows, 'ratio'), med(rows, 'per_file_us')))
    floor_path = os.path.join(results, 'clean-floor-rename.txt')
    if os.path.exists(floor_path):
        with open(floor_path) as f:
            fr = [float(line.split()[3]) for line in f if line.startswith('renames ')]
        if fr:
            t = statistics.median(fr)
            out('')
            out('- bench/floor_rename.c on %d files of the same names (renameat2 relative to the '
                'open folder): %s, %.1f us per file; Clean Filenames / that floor = %.2f.' % (
                    n, fmt(t), t * 1e6 / n, med(clean_small, 'clean_s') / t))
    out('')
    r = med(clean_small, 'ratio')
    out('- Target: within 3 x the floor of %d renameat2 calls: %s (%.2f x).' % (
        n, verdict(r <= 3.0), r))
    if clean_big:
        growth = med(clean_big, 'per_file_us') / med(clean_small, 'per_file_us')
        out('- Linear growth: time per file at %d rows / at %d rows = %.2f: %s.' % (
            big_n, n, growth, verdict(growth <= 1.25)))

print('\n'.join(lines))
