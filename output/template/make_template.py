#!/usr/bin/python3
"""Builds VELT_Report.xltx, the report template of the program.

Two sheets (domestic and foreign repertoire), each with a title, the period
caption cell, a header row of column captions above the one-row table, a
totals row below it and signature lines; the eight defined names the output
fills in; A4 landscape page setup with the header row repeated on each page.

Run with Debian's Python (it has openpyxl):  /usr/bin/python3 make_template.py
The result is byte-for-byte reproducible: fixed document dates and fixed zip
entry times.
"""
import datetime
import io
import os
import re
import sys
import zipfile

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.page import PageMargins

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "VELT_Report.xltx")
FIXED = datetime.datetime(2024, 1, 1, 0, 0, 0)

FONT = "Arial"
thin = Side(style="thin", color="FF000000")
box = Border(left=thin, right=thin, top=thin, bottom=thin)
header_fill = PatternFill("solid", fgColor="FFD9D9D9")

# The nine table columns, B..J: (caption, width).
COLUMNS = [
    ("№ п/п", 6),
    ("Название произведения", 36),
    ("Композитор", 26),
    ("Хронометраж (мин:сек)", 14),
    ("Количество исполнений", 12),
    ("Общий хронометраж (мин:сек)", 14),
    ("Автор текста", 20),
    ("Исполнитель", 28),
    ("Изготовитель фонограммы", 18),
]

TITLE_ROW, DATE_ROW, KIND_ROW, HEADER_ROW, TABLE_ROW, TOTAL_ROW = 2, 4, 5, 7, 8, 9


def build_sheet(ws, kind, prefix):
    ws.column_dimensions["A"].width = 2
    for i, (_, width) in enumerate(COLUMNS):
        ws.column_dimensions[chr(ord("B") + i)].width = width

    ws["J1"] = "Приложение к договору с ВЕЛТ"
    ws["J1"].font = Font(name=FONT, size=8, italic=True)
    ws["J1"].alignment = Alignment(horizontal="right")

    ws.merge_cells(start_row=TITLE_ROW, start_column=2, end_row=TITLE_ROW, end_column=10)
    c = ws.cell(TITLE_ROW, 2, "ОТЧЕТ об использовании музыкальных произведений в эфире радиостанции")
    c.font = Font(name=FONT, size=14, bold=True)
    c.alignment = Alignment(horizontal="center", vertical="center")
    ws.row_dimensions[TITLE_ROW].height = 24

    ws.merge_cells(start_row=3, start_column=2, end_row=3, end_column=10)
    c = ws.cell(3, 2, "Радиостанция: ________________________________________   "
                      "Город: ____________________")
    c.font = Font(name=FONT, size=10)
    c.alignment = Alignment(horizontal="center")

    # The period caption goes here (N_OutDate / I_OutDate).
    ws.merge_cells(start_row=DATE_ROW, start_column=2, end_row=DATE_ROW, end_column=10)
    c = ws.cell(DATE_ROW, 2)
    c.font = Font(name=FONT, size=12, bold=True)
    c.alignment = Alignment(horizontal="center")

    ws.merge_cells(start_row=KIND_ROW, start_column=2, end_row=KIND_ROW, end_column=10)
    c = ws.cell(KIND_ROW, 2, "Репертуар: " + kind)
    c.font = Font(name=FONT, size=11, italic=True)
    c.alignment = Alignment(horizontal="center")

    for i, (caption, _) in enumerate(COLUMNS):
        c = ws.cell(HEADER_ROW, 2 + i, caption)
        c.font = Font(name=FONT, size=10, bold=True)
        c.alignment = Alignment(horizontal="center", vertical="center", wrap_text=True)
        c.fill = header_fill
        c.border = box
    ws.row_dimensions[HEADER_ROW].height = 44

    # The table's row: the output writes the first song here and inserts
    # rows below it for the others; they take this row's format.
    for i in range(len(COLUMNS)):
        c = ws.cell(TABLE_ROW, 2 + i)
        c.border = box
        c.font = Font(name=FONT, size=11)
        c.alignment = Alignment(horizontal="center" if i in (0, 3, 4, 5) else "left", vertical="top",
                                wrap_text=i in (1, 2, 6, 7, 8))
        if i in (3, 5):
            # Run time and play time are durations (the output writes 05:59
            # as 359 seconds); elapsed minutes and seconds show them as the
            # report lists them: 05:59, 69:07, 1563:04. Sums of the column
            # are true times and agree with the total below.
            c.number_format = "[mm]:ss"

    ws.merge_cells(start_row=TOTAL_ROW, start_column=2, end_row=TOTAL_ROW, end_column=5)
    c = ws.cell(TOTAL_ROW, 2, "Итого (количество исполнений и общее время звучания, ч:мин:сек):")
    c.font = Font(name=FONT, size=10, bold=True)
    c.alignment = Alignment(horizontal="right", vertical="center")
    for col in range(2, 11):
        ws.cell(TOTAL_ROW, col).border = box
        if col >= 6:
            ws.cell(TOTAL_ROW, col).font = Font(name=FONT, size=11, bold=True)
            ws.cell(TOTAL_ROW, col).alignment = Alignment(horizontal="center", vertical="center")
    ws.cell(TOTAL_ROW, 7).number_format = "[hh]:mm:ss"  # hours may pass 24
    ws.row_dimensions[TOTAL_ROW].height = 20

    lines = [
        (11, "Руководитель радиостанции  ______________________  / ______________________ /"),
        (13, "Ответственный за отчет  ______________________  / ______________________ /"),
        (15, "Дата составления отчета «____» ______________ 20___ г.                     М.П."),
    ]
    for row, text in lines:
        c = ws.cell(row, 2, text)
        c.font = Font(name=FONT, size=10)

    # Names of this sheet's cells (workbook scope, as the program looks them up).
    title = ws.title.replace("'", "''")
    for name, ref in [("OutDate", f"$B${DATE_ROW}"), ("Table", f"$B${TABLE_ROW}"),
                      ("TotalCount", f"$F${TOTAL_ROW}"), ("TotalTime", f"$G${TOTAL_ROW}")]:
        ws.parent.defined_names.append(DefinedName(prefix + name, attr_text=f"'{title}'!{ref}"))

    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_setup.orientation = ws.ORIENTATION_LANDSCAPE
    ws.page_setup.fitToWidth = 1
    ws.page_setup.fitToHeight = 0
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    ws.page_margins = PageMargins(left=0.5, right=0.5, top=0.6, bottom=0.6, header=0.3, footer=0.3)
    ws.print_options.horizontalCentered = True
    ws.print_title_rows = f"${HEADER_ROW}:${HEADER_ROW}"
    ws.print_area = "A1:J16"
    ws.oddFooter.center.text = "Страница &P из &N"
    ws.oddFooter.center.size = 8
    ws.sheet_view.showGridLines = False


def main():
    wb = Workbook()
    ws1 = wb.active
    ws1.title = "Отечественный репертуар"
    ws2 = wb.create_sheet("Зарубежный репертуар")
    build_sheet(ws1, "отечественный", "N_")
    build_sheet(ws2, "зарубежный", "I_")
    wb.template = True
    wb.properties.creator = "velt-report"
    wb.properties.title = "Отчет ВЕЛТ"
    wb.properties.created = FIXED
    wb.properties.modified = FIXED
    buf = io.BytesIO()
    wb.save(buf)

    # Rewrite the archive with fixed dates so that the file is reproducible.
    stamp = FIXED.strftime("%Y-%m-%dT%H:%M:%SZ")
    src = zipfile.ZipFile(io.BytesIO(buf.getvalue()))
    with zipfile.ZipFile(OUT, "w", zipfile.ZIP_DEFLATED) as out:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == "docProps/core.xml":
                data = re.sub(rb"(<dcterms:(created|modified)[^>]*>)[^<]*", rb"\g<1>" + stamp.encode(), data)
            zi = zipfile.ZipInfo(info.filename, date_time=(1980, 1, 1, 0, 0, 0))
            zi.compress_type = zipfile.ZIP_DEFLATED
            zi.external_attr = 0o644 << 16
            out.writestr(zi, data)
    ct = src.read("[Content_Types].xml")
    if b"template.main+xml" not in ct:
        sys.exit("the workbook was not written as a template")
    print("wrote", OUT)


if __name__ == "__main__":
    main()
