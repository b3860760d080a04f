# SPDX-License-Identifier: MIT
"""Access to the memory behind any object with the buffer protocol, without copying it.

bytes, bytearray, memoryview, array.array, numpy arrays and mmap objects all work. The buffer
stays exported (a bytearray cannot be resized, for instance) while the library uses it.
"""

from __future__ import annotations

import ctypes
from contextlib import contextmanager
from ctypes import POINTER, Structure, c_char_p, c_int, c_ssize_t, c_void_p
from typing import Any, Iterator

_PyBUF_SIMPLE = 0
_PyBUF_WRITABLE = 1


class _Py_buffer(Structure):
    _fields_ = [
        ("buf", c_void_p),
        ("obj", c_void_p),
        ("len", c_ssize_t),
        ("itemsize", c_ssize_t),
        ("readonly", c_int),
        ("ndim", c_int),
        ("format", c_char_p),
        ("shape", c_void_p),
        ("strides", c_void_p),
        ("suboffsets", c_void_p),
        ("internal", c_void_p),
    ]


_get_buffer = ctypes.pythonapi.PyObject_GetBuffer
_get_buffer.argtypes = [ctypes.py_object, POINTER(_Py_buffer), c_int]
_get_buffer.restype = c_int
_release_buffer = ctypes.pythonapi.PyBuffer_Release
_release_buffer.argtypes = [POINTER(_Py_buffer)]
_release_buffer.restype = None


@contextmanager
def pinned(obj: Any, writable: bool) -> Iterator[tuple[int, int]]:
    """Yields (address, size in bytes) of the object's memory.

    The object must be one contiguous block (a numpy slice with steps is refused with
    BufferError) and, when ``writable``, writable (bytes are refused with BufferError).
    """
    view = _Py_buffer()
    # A failure sets the Python error, which ctypes raises (TypeError, BufferError; numpy
    # reports a strided array as ValueError).
    try:
        _get_buffer(obj, ctypes.byref(view), _PyBUF_WRITABLE if writable else _PyBUF_SIMPLE)
    except ValueError as e:
        raise BufferError(str(e)) from e
    try:
        yield (view.buf or 0), view.len
    finally:
        _release_buffer(ctypes.byref(view))
