"""Time velkor beside numpy and scipy on float32, in one run.

    python3 python/bench.py [--quick]

Prints, for each size, the median time per call of velkor.rfft and
numpy.fft.rfft, and of IirFilter.from_sos(...).filter and
scipy.signal.sosfilt (an 8th-order Butterworth low-pass as 4 sections),
and their ratio.  Every pair is checked for agreement once before it is
timed, so a fast wrong result cannot win.
"""

import argparse
import time

import numpy as np
import scipy.signal as ss

import velkor


def median_time(fn, repeats, min_seconds=0.02):
    """Median over `repeats` runs of the time per call, each run calling fn
    often enough to last min_seconds."""
    fn()
    calls = 1
    while True:
        t0 = time.perf_counter()
        for _ in range(calls):
            fn()
        if time.perf_counter() - t0 >= min_seconds:
            break
        calls *= 2
    runs = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        for _ in range(calls):
            fn()
        runs.append((time.perf_counter() - t0) / calls)
    return float(np.median(runs))


def fmt(seconds):
    for unit, scale in (("s", 1), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:8.2f} {unit}"
    return f"{seconds / 1e-9:8.1f} ns"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true", help="fewer repeats")
    args = ap.parse_args()
    repeats = 3 if args.quick else 9
    rng = np.random.default_rng(1)
    print(f"velkor {velkor.__version__} ({velkor.library_path}), numpy {np.__version__}, "
          f"scipy {ss.__dict__.get('__version__', __import__('scipy').__version__)}; median of {repeats} runs")

    print("\nrfft on float32 (numpy computes in float64 and returns complex128)")
    print(f"{'n':>9} {'velkor.rfft':>12} {'numpy.fft.rfft':>15} {'numpy/velkor':>13}")
    for order in (8, 10, 12, 14, 16, 18, 20):
        n = 1 << order
        x = rng.standard_normal(n).astype(np.float32)
        got, want = velkor.rfft(x), np.fft.rfft(x)
        assert np.linalg.norm(got - want) <= 1e-5 * order * np.linalg.norm(want)
        tv = median_time(lambda: velkor.rfft(x), repeats)
        tn = median_time(lambda: np.fft.rfft(x), repeats)
        print(f"{n:>9} {fmt(tv):>12} {fmt(tn):>15} {tn / tv:>12.2f}x")

    print("\nIIR, 8th-order Butterworth as 4 sections, float32 samples and coefficients")
    print(f"{'samples':>9} {'IirFilter.from_sos':>19} {'scipy.signal.sosfilt':>21} {'scipy/velkor':>13}")
    sos = ss.butter(8, 0.1, output="sos").astype(np.float32)
    for n in (1024, 16384, 262144, 1048576):
        x = rng.standard_normal(n).astype(np.float32)
        ref = ss.sosfilt(sos, x)
        assert ref.dtype == np.float32
        got = velkor.IirFilter.from_sos(sos).filter(x)
        assert np.max(np.abs(got - ref)) <= 1e-4 * np.max(np.abs(ref))
        f = velkor.IirFilter.from_sos(sos)
        out = np.empty_like(x)
        tv = median_time(lambda: f.filter(x, out=out), repeats)
        ts = median_time(lambda: ss.sosfilt(sos, x), repeats)
        print(f"{n:>9} {fmt(tv):>19} {fmt(ts):>21} {ts / tv:>12.2f}x")


if __name__ == "__main__":
    main()
