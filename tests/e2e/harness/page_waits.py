"""Waiting in a page until an expression is true: the same for the Chromium and Firefox drivers."""

import time


def wait_for_expression(evaluate, expression, timeout_s, error):
    """evaluate(expression) until its value is true. error is the driver's own exception: an
    evaluation may raise it while the page is still loading, and the time-out raises it."""
    end = time.monotonic() + timeout_s
    while True:
        try:
            value = evaluate(expression)
        except error:
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise error(f"timed out waiting for {expression}")
        time.sleep(0.01)
