"""Prints what an independent reader (openpyxl) sees of a workbook, as JSON: every cell's stored
value or formula, the values stored with formulas, styles, merged ranges, column widths and the
recalculation flag."""
import json
import sys

import openpyxl


def color(c):
    if c is None:
        return None
    return [c.type, str(c.rgb) if c.type == "rgb" else c.value, c.tint]


def style(cell):
    f, fill, b, a = cell.font, cell.fill, cell.border, cell.alignment
    return {
        "font": [f.name, f.sz, f.b, f.i, f.u, color(f.color)],
        "fill": [fill.fill_type, color(fill.fgColor)],
        "border": [s.style for s in (b.left, b.right, b.top, b.bottom)],
        "align": [a.horizontal, a.vertical, a.wrap_text],
        "format": cell.number_format,
    }


def main(path):
    wb = openpyxl.load_workbook(path)
    cached = openpyxl.load_workbook(path, data_only=True)
    out = {"fullCalcOnLoad": bool(wb.calculation.fullCalcOnLoad), "sheets": []}
    for ws, cs in zip(wb.worksheets, cached.worksheets):
        cells = {}
        for row in ws.iter_rows():
            for cell in row:
                cells[cell.coordinate] = {
                    "value": cell.value,
                    "cached": cs[cell.coordinate].value,
                    "style": style(cell),
                }
        out["sheets"].append({
            "title": ws.title,
            "cells": cells,
            "merged": sorted(str(r) for r in ws.merged_cells.ranges),
            "widths": {k: v.width for k, v in ws.column_dimensions.items()},
        })
    json.dump(out, sys.stdout, default=str)


if __name__ == "__main__":
    main(sys.argv[1])
