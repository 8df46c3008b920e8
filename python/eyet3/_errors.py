"""The damaged-event exception and warning of the eyet3 package."""


class _EventProblem:
    """Where a damaged event sits: file, index (event position from 0), line (JSON Lines, else None), byte."""

    def _place(self, message, file, index, line, byte, field, reason):
        self.message = message
        self.file = file
        self.index = index
        self.line = line
        self.byte = byte
        self.field = field
        self.reason = reason


class EventError(ValueError, _EventProblem):
    """A damaged event: the message names file, line and byte, and so do the attributes
    file, index, line (None in an event stream), byte, field (None when no field is at fault) and reason."""

    def __init__(self, message, file=None, index=None, line=None, byte=None, field=None, reason=None):
        super().__init__(message)
        self._place(message, file, index, line, byte, field, reason)


class EventWarning(UserWarning, _EventProblem):
    """A damaged event that was skipped, with the attributes of EventError."""

    def __init__(self, message, file=None, index=None, line=None, byte=None, field=None, reason=None):
        super().__init__(message)
        self._place(message, file, index, line, byte, field, reason)
