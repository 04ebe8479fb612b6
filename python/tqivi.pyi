"""A programmable DC power supply as a Python object: DCPower, its channels, configurations
and events."""

import enum
import os
from typing import Any, Callable, Iterator, Optional, Union, overload

__version__: str

class ReInitBehavior(enum.IntEnum):
    NO_OP = 0
    CLOSE_AND_INIT = 1
    RAISE_ERROR = 2

class Extensions(enum.IntFlag):
    NONE = 0
    TRIGGER = 1
    SOFTWARE_TRIGGER = 2
    MEASUREMENT = 4

class QueryFlags(enum.IntFlag):
    CONSTANT_VOLTAGE = 1
    CONSTANT_CURRENT = 2
    OVER_VOLTAGE = 4
    OVER_CURRENT = 8
    UNREGULATED = 16
    MEASURE_VOLTAGE = 32
    MEASURE_CURRENT = 64
    ALL = -1

class UIStyle(enum.IntEnum):
    INVISIBLE_AT_RUNTIME = 0
    ALLOW_CONTROL = 1
    DISPLAY_ONLY = 2

class OutputState(enum.IntEnum):
    CONSTANT_VOLTAGE = 0
    CONSTANT_CURRENT = 1
    OVER_VOLTAGE = 2
    OVER_CURRENT = 3
    UNREGULATED = 4

class Measurement(enum.IntEnum):
    CURRENT = 0
    VOLTAGE = 1

class CurrentLimitBehavior(enum.IntEnum):
    REGULATE = 0
    TRIP = 1

class OutputRangeMode(enum.IntEnum):
    AUTOMATIC = -1
    USE_CURRENT_RANGE = 0
    USE_VOLTAGE_RANGE = 1

class TriggerSource(enum.IntEnum):
    IMMEDIATE = 0
    EXTERNAL = 1
    SOFTWARE = 2
    TTL0 = 3
    TTL1 = 4
    TTL2 = 5
    TTL3 = 6
    TTL4 = 7
    TTL5 = 8
    TTL6 = 9
    TTL7 = 10
    ECL0 = 11
    ECL1 = 12
    PXI_STAR = 13
    RTSI0 = 14
    RTSI1 = 15
    RTSI2 = 16
    RTSI3 = 17
    RTSI4 = 18
    RTSI5 = 19
    RTSI6 = 20

class Error(Exception):
    """An error of the component."""

    code: int
    """The number a host sees: the negated control code (-31600 for 31600)."""
    message: str
    """The description: the table's message, then the object path in parentheses."""
    source: str
    """The member that failed ("Initiate", "Measure", ...)."""

class Connection:
    """One callable connected to an event."""

    @property
    def connected(self) -> bool: ...
    @property
    def callback(self) -> Callable[..., Any]: ...
    def disconnect(self) -> None:
        """Stops the deliveries; twice does nothing."""

class Event:
    """One event of a control; callables run in connection order on the thread running the
    core. An exception a callable raises reaches the caller of the operation that raised the
    event."""

    def connect(self, callback: Callable[..., Any]) -> Connection: ...
    def disconnect(self, callback: Union[Connection, Callable[..., Any]]) -> int:
        """Disconnects a Connection, or every connection of a callable; returns how many."""
    def __len__(self) -> int: ...

class Readings:
    """Measured values as floats; numpy.asarray(readings) views them without copying."""

    def __len__(self) -> int: ...
    def __getitem__(self, index: int) -> float: ...
    def __iter__(self) -> Iterator[float]: ...
    def __buffer__(self, flags: int) -> memoryview: ...
    def tolist(self) -> list[float]: ...

class Channel:
    """One output channel: settings stored as given, operations needing a configured session."""

    name: str
    current_limit: float
    current_limit_behavior: Union[CurrentLimitBehavior, int]
    output_enabled: bool
    ovp_enabled: bool
    ovp_limit: float
    voltage_level: float
    trigger_source: Union[TriggerSource, int]
    triggered_current_limit: float
    triggered_voltage_level: float
    output_range_mode: Union[OutputRangeMode, int]
    current_range: float
    voltage_range: float
    def reset_output_protection(self) -> None: ...
    def query_max_current_limit(self, voltage_level: float) -> float: ...
    def query_max_voltage_level(self, current_limit: float) -> float: ...
    def query_output_state(self, state: Union[OutputState, int, str]) -> bool: ...
    def measure(self, measurement: Union[Measurement, int, str]) -> float: ...
    def measure_series(
        self, measurement: Union[Measurement, int, str], count: int
    ) -> Readings: ...

class Channels:
    """The output channels in order: [i] from 0, ["name"] and `"name" in channels` without
    regard to case. Events give a channel_index from 1: supply.channels[channel_index - 1]."""

    active_channel: Optional[Channel]
    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> Channel: ...
    @overload
    def __getitem__(self, name: str) -> Channel: ...
    def __delitem__(self, index: Union[int, str]) -> None: ...
    def __iter__(self) -> Iterator[Channel]: ...
    def __contains__(self, item: Union[str, Channel]) -> bool: ...
    def add(self, name: str = "") -> Channel: ...
    def measure(self, measurement: Union[Measurement, int, str]) -> list[float]: ...

class Configuration:
    """A named snapshot of the control's whole state."""

    @property
    def name(self) -> str: ...
    def load(self) -> None: ...
    def store(self) -> None: ...
    def import_file(self, path: Union[str, os.PathLike[str]]) -> None: ...
    def export_file(self, path: Union[str, os.PathLike[str]]) -> None: ...

class Configurations:
    """The configurations in order: [i] from 0, ["name"] and `"name" in configurations` with
    case."""

    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> Configuration: ...
    @overload
    def __getitem__(self, name: str) -> Configuration: ...
    def __delitem__(self, index: Union[int, str]) -> None: ...
    def __iter__(self) -> Iterator[Configuration]: ...
    def __contains__(self, item: Union[str, Configuration]) -> bool: ...
    def add(
        self, name: str, path: Optional[Union[str, os.PathLike[str]]] = None
    ) -> Configuration: ...

class DCPower:
    """A programmable DC power supply; closes its session when used as a context manager."""

    def __init__(self, logical_name: str = "") -> None: ...
    def __enter__(self) -> "DCPower": ...
    def __exit__(self, *exc: object) -> bool: ...
    def init(
        self,
        id_query: bool = False,
        reset: bool = False,
        option_string: str = "",
        reinit_behavior: Union[ReInitBehavior, int, str] = ReInitBehavior.NO_OP,
    ) -> None: ...
    def close_session(self) -> None: ...
    def configure(self) -> None: ...
    def initiate(self) -> None: ...
    def abort(self) -> None: ...
    def send_software_trigger(self) -> None: ...
    def about_box(self) -> None: ...
    def close(self) -> None: ...
    @property
    def session_handle(self) -> int: ...
    @property
    def last_ivi_error(self) -> int: ...
    exception_on_error: bool
    extensions: Union[Extensions, int]
    auto_query_interval: int
    auto_query_flags: Union[QueryFlags, int]
    logical_name: str
    auto_configure: bool
    enabled: bool
    ui_style: Union[UIStyle, int]
    auto_query: bool
    @property
    def channels(self) -> Channels: ...
    @property
    def configurations(self) -> Configurations: ...
    @property
    def ivi_error(self) -> Event:
        """Event(code: int, source: str, description: str)."""
    @property
    def ivi_warning(self) -> Event:
        """Event(code: int, source: str, description: str)."""
    @property
    def configured(self) -> Event:
        """Event()."""
    @property
    def initialized(self) -> Event:
        """Event()."""
    @property
    def output_state_changed(self) -> Event:
        """Event(channel_index: int (from 1), state: OutputState, new_state: bool)."""
    @property
    def measure_complete(self) -> Event:
        """Event(channel_index: int (from 1), measurement: Measurement, value: float)."""
    def process_events(self) -> None: ...
    def run(self, seconds: float) -> None: ...
    def start_background(self) -> None: ...
    def stop_background(self) -> None: ...
    @property
    def background(self) -> bool: ...

def use_session_server(use: bool) -> None:
    """Whether DCPower objects created from now on share their driver sessions with other
    programs through the shared session server when it runs (on as the module loads unless
    TQIVI_SESSION_SERVER=off)."""
