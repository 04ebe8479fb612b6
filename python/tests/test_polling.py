"""Polling from Python: by call, for a time, and on a background thread."""
import threading
import time

import pytest

import tqivi


@pytest.fixture
def polled(configured):
    configured.extensions = tqivi.Extensions.MEASUREMENT
    configured.auto_query_flags = tqivi.QueryFlags.MEASURE_VOLTAGE
    configured.auto_query_interval = 20
    configured.auto_query = True
    return configured


def wait_until(condition, seconds=5.0):
    end = time.monotonic() + seconds
    while not condition() and time.monotonic() < end:
        time.sleep(0.01)
    return condition()


def test_run_and_process_events_deliver_the_polls(polled):
    seen = []
    polled.measure_complete.connect(lambda *args: seen.append(args))
    start = time.monotonic()
    polled.run(0.2)
    elapsed = time.monotonic() - start
    ticks = len(seen) // 2  # each tick measures both channels
    assert 5 <= ticks <= elapsed / 0.02 + 1  # a 20 ms period; late ticks are caught up
    assert {args[0] for args in seen} == {1, 2}
    time.sleep(0.05)
    before = len(seen)
    polled.process_events()
    assert len(seen) > before
    polled.auto_query = False
    polled.run(0.05)
    after = len(seen)
    polled.run(0.05)
    assert len(seen) == after


def test_a_raising_callback_ends_run_with_its_exception(polled):
    def broken(*args):
        raise RuntimeError("in a poll")

    polled.measure_complete.connect(broken)
    with pytest.raises(RuntimeError, match="in a poll"):
        polled.run(1.0)


def test_background_thread_delivers_while_the_script_calls_in(polled):
    threads = set()
    seen = []

    def listener(channel, measurement, value):
        threads.add(threading.get_ident())
        seen.append(value)

    polled.measure_complete.connect(listener)
    polled.start_background()
    assert polled.background
    # Calls from this thread are serialised with the polls.
    for _ in range(50):
        assert polled.channels[1].measure(tqivi.Measurement.VOLTAGE) == pytest.approx(3.0)
    assert wait_until(lambda: len(threads) == 2)
    polled.stop_background()
    assert not polled.background
    count = len(seen)
    time.sleep(0.1)
    assert len(seen) == count


def test_background_callback_exception_is_raised_by_stop(polled):
    def broken(*args):
        raise KeyError("on the thread")

    polled.measure_complete.connect(broken)
    polled.start_background()
    assert wait_until(lambda: not polled.background)
    with pytest.raises(KeyError, match="on the thread"):
        polled.stop_background()


def test_a_background_callback_may_stop_the_thread_it_runs_on(polled):
    calls = []

    def stop(*args):
        calls.append(threading.get_ident())
        polled.stop_background()

    polled.measure_complete.connect(stop)
    polled.start_background()
    assert wait_until(lambda: not polled.background)
    polled.stop_background()  # no longer a user: nothing to do
    assert calls and threading.get_ident() not in calls
    polled.measure_complete.disconnect(stop)
    polled.start_background()  # a new thread after the one that ended
    assert polled.background
    polled.stop_background()


def test_two_threads_flip_background_polling_without_a_hang(polled):
    # Each thread flips its own control and the shared one; the poller is joined by one thread
    # at a time, and what the last call asked for is what runs.
    with tqivi.DCPower("SamplePowerSupply") as other:
        failures = []

        def flip(own):
            try:
                for _ in range(300):
                    own.start_background()
                    polled.start_background()
                    own.stop_background()
                    polled.stop_background()
            except Exception as error:  # reported below, not lost on the thread
                failures.append(error)

        threads = [threading.Thread(target=flip, args=(c,)) for c in (other, polled)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
        assert not any(thread.is_alive() for thread in threads)
        assert failures == []
        assert not polled.background and not other.background
        polled.start_background()  # still works after the storm
        assert polled.background
        polled.stop_background()
        assert not polled.background
