"""Types of the extension module zanhtml._zanhtml (re-exported by zanhtml)."""
from os import PathLike
from typing import Callable, Iterable, Iterator, Literal, Protocol, Union, overload

from _typeshed import ReadableBuffer as Buffer, WriteableBuffer
from typing_extensions import TypeAlias

__version__: str

_EventKind: TypeAlias = Literal["OnBlock", "OnTag", "OnText", "OnComment", "OnScript",
                               "OnDTDTag", "OnError"]
# Kinds as one comma-separated str ("OnTag,OnText", "tag,text") or as names.
_Events: TypeAlias = Union[str, Iterable[str], None]
_Attributes: TypeAlias = Literal["pairs", "items"]
# A tag's attributes: (name, value) pairs, or b"name=value" items.
_AttributeList: TypeAlias = Union[tuple[tuple[bytes, bytes], ...], list[bytes]]
_TagData: TypeAlias = tuple[bytes, _AttributeList]
# (kind, data, pos, end): data is bytes, _TagData for OnTag, the error number for OnError.
_Event: TypeAlias = tuple[str, Union[bytes, _TagData, int], int, int]


class _BinaryReader(Protocol):
    def readinto(self, buffer: memoryview, /) -> int | None: ...


def scan(data: Buffer, *, events: _Events = None, attributes: _Attributes = "pairs",
         translate: bool = True, normalize: bool = True, lines: bool = True) -> list[_Event]: ...


def summary(data: Buffer | _BinaryReader, *, events: _Events = None, translate: bool = True,
            normalize: bool = True, lines: bool = True) -> dict[str, object]: ...


class Stream:
    def __init__(self, *, events: _Events = None, attributes: _Attributes = "pairs",
                 translate: bool = True, normalize: bool = True, lines: bool = True) -> None: ...
    def feed(self, data: Buffer) -> list[_Event]: ...
    def close(self) -> list[_Event]: ...


class Parser:
    translate: bool
    normalize: bool
    on_block: Callable[[bytes], object] | None
    on_tag: Callable[[bytes, _AttributeList], object] | None
    on_text: Callable[[bytes], object] | None
    on_comment: Callable[[bytes], object] | None
    on_script: Callable[[bytes], object] | None
    on_dtd_tag: Callable[[bytes], object] | None
    on_error: Callable[[int, int], object] | None

    def __init__(self, *, translate: bool = True, normalize: bool = True,
                 attributes: _Attributes = "items") -> None: ...
    def set_text(self, data: Buffer) -> None: ...
    def load(self, path: str | bytes | PathLike[str] | PathLike[bytes]) -> None: ...
    @property
    def text(self) -> bytes: ...
    def parse(self) -> None: ...


class WarcError(ValueError):
    path: str
    offset: int
    reason: str


class WarcBody:
    # Made by the iterator only.
    def __init__(self, *args: object, **kwargs: object) -> None: ...
    def readinto(self, buffer: WriteableBuffer) -> int: ...
    def read(self, size: int = -1) -> bytes: ...
    def readable(self) -> bool: ...


class WarcDocuments:
    # Made by warc_documents only.
    def __init__(self, *args: object, **kwargs: object) -> None: ...
    def __iter__(self) -> Iterator[tuple[str, bytes | WarcBody]]: ...
    def __next__(self) -> tuple[str, bytes | WarcBody]: ...


@overload
def warc_documents(path: str | bytes | PathLike[str] | PathLike[bytes], *,
                   on_error: Callable[[WarcError], object] | None = None,
                   stream: Literal[False] = False) -> Iterator[tuple[str, bytes]]: ...
@overload
def warc_documents(path: str | bytes | PathLike[str] | PathLike[bytes], *,
                   on_error: Callable[[WarcError], object] | None = None,
                   stream: Literal[True]) -> Iterator[tuple[str, WarcBody]]: ...
@overload
def warc_documents(path: str | bytes | PathLike[str] | PathLike[bytes], *,
                   on_error: Callable[[WarcError], object] | None = None,
                   stream: bool) -> Iterator[tuple[str, bytes | WarcBody]]: ...
