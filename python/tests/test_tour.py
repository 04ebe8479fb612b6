"""The README's Python tour runs as printed."""
import contextlib
import io
import pathlib
import re

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def test_readme_tour_prints_the_measured_voltage():
    text = README.read_text(encoding="utf-8")
    section = text.split("## Python", 1)[1]
    tour = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    assert len(tour.strip().splitlines()) == 5
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(tour, "README tour", "exec"), {})
    assert float(printed.getvalue()) == 5.0
