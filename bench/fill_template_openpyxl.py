#!/usr/bin/python3
"""The peer of the spreadsheet benchmark: the same fill of the report template
done with openpyxl.  Usage: fill_template_openpyxl.py TEMPLATE OUTPUT ROWS

Loads the template, inserts ROWS-1 rows below the domestic table row, writes
ROWS rows of nine cells (texts, time values, counts), puts thin borders and
font size 11 on the table, writes the totals and saves as a workbook.  Prints
the seconds spent from loading to saving (interpreter start-up excluded).
"""
import datetime
import sys
import time

import openpyxl
from openpyxl.styles import Border, Font, Side


def main():
    template, output, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
    t0 = time.perf_counter()
    wb = openpyxl.load_workbook(template)
    wb.template = False
    ws = wb.worksheets[0]
    first = 8  # the row of N_Table
    if rows > 1:
        ws.insert_rows(first + 1, rows - 1)
    thin = Side(style="thin")
    border = Border(left=thin, right=thin, top=thin, bottom=thin)
    font = Font(name="Arial", size=11)
    total_count, total_time = 0, 0
    for i in range(rows):
        run = 180 + i % 120
        plays = 1 + i % 7
        r = first + i
        values = [None, "Песня %d" % i, "Композитор %d" % (i % 500),
                  datetime.time(run // 60 // 60, run // 60 % 60, run % 60), plays,
                  datetime.timedelta(seconds=run * plays), None, "Исполнитель %d" % (i % 2000), None]
        for j, v in enumerate(values):
            c = ws.cell(r, 2 + j)
            if v is not None:
                c.value = v
            c.border = border
            c.font = font
        total_count += plays
        total_time += run * plays
    ws.cell(first + rows, 6, total_count)
    ws.cell(first + rows, 7, datetime.timedelta(seconds=total_time))
    wb.save(output)
    print("%.4f" % (time.perf_counter() - t0))


if __name__ == "__main__":
    main()
