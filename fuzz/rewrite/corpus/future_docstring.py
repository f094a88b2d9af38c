"""Module documentation text."""
from __future__ import annotations
from __future__ import (
    division,
)
x: "Annotation text" = "Assigned text"
