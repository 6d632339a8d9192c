#!/usr/bin/python3
"""Builds the engine's test workbooks (run with Debian's /usr/bin/python3).

features.xlsx  - a sheet "Data" with everything that must move when rows are
                 inserted before row 4 (cells, merged cells, names, formulas on
                 both sheets, conditional format, validation, hyperlink, row
                 height, comment, print area) and a sheet "Other" with formulas
                 pointing at "Data".
one_sheet.xltx - a template with a single sheet and only the N_ names.
calc_report.xltx - the report template (output/template/VELT_Report.xltx) as
                 LibreOffice Calc saves it: opened in soffice --headless and
                 written by Calc's own template filter. The file is kept as
                 Calc wrote it (zip entry dates and the LibreOffice version
                 in docProps/app.xml change with each run); needs
                 /usr/bin/soffice.

Run with Debian's Python: /usr/bin/python3 make_fixtures.py [NAME...]
(without names every fixture is built; names: features one_sheet calc_report).
"""
import datetime
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

from openpyxl import Workbook
from openpyxl.comments import Comment
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Font, PatternFill
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.datavalidation import DataValidation

HERE = os.path.dirname(os.path.abspath(__file__))
FIXED = datetime.datetime(2024, 1, 1)


def save(wb, name):
    wb.properties.created = FIXED
    wb.properties.modified = FIXED
    buf = io.BytesIO()
    wb.save(buf)
    src = zipfile.ZipFile(io.BytesIO(buf.getvalue()))
    with zipfile.ZipFile(os.path.join(HERE, name), "w", zipfile.ZIP_DEFLATED) as out:
        for info in src.infolist():
            data = src.read(info.filename)
            if info.filename == "docProps/core.xml":
                import re
                data = re.sub(rb"(<dcterms:(created|modified)[^>]*>)[^<]*", rb"\g<1>2024-01-01T00:00:00Z", data)
            zi = zipfile.ZipInfo(info.filename, date_time=(1980, 1, 1, 0, 0, 0))
            zi.compress_type = zipfile.ZIP_DEFLATED
            out.writestr(zi, data)


def features():
    wb = Workbook()
    ws = wb.active
    ws.title = "Data"
    other = wb.create_sheet("Other")
    for r in range(1, 11):
        ws.cell(r, 1, f"row{r}")
        ws.cell(r, 2, r * 10)
    ws["B12"] = "=SUM(B2:B9)"
    ws["B13"] = "=B6+$B$2"
    ws.merge_cells("C3:D3")   # above the insertion: stays
    ws.merge_cells("E3:E5")   # spans it: grows
    ws.merge_cells("C6:D7")   # below: moves
    ws.row_dimensions[6].height = 33
    ws["A6"].font = Font(bold=True)
    ws["B6"].fill = PatternFill("solid", fgColor="FFFF00")
    ws.conditional_formatting.add("B5:B6", CellIsRule(operator="greaterThan", formula=["$B$2"], fill=PatternFill("solid", fgColor="FF0000")))
    dv = DataValidation(type="list", formula1='"a,b,c"')
    dv.add("C10")
    ws.add_data_validation(dv)
    ws["A8"].hyperlink = "https://example.org/"
    ws["B7"].comment = Comment("note", "tester")
    ws.column_dimensions["A"].width = 30
    ws.print_area = "A1:J20"
    wb.defined_names.append(DefinedName("Above", attr_text="Data!$B$2"))
    wb.defined_names.append(DefinedName("Below", attr_text="Data!$B$6"))
    wb.defined_names.append(DefinedName("Spanning", attr_text="Data!$B$2:$B$5"))
    wb.defined_names.append(DefinedName("OnOther", attr_text="Other!$A$6"))
    other["A1"] = "=Data!B6"
    other["A2"] = "='Data'!$B$6*2"
    other["A3"] = "=SUM(Data!5:6)"
    other["A4"] = '="Data!B6"'
    other["A5"] = "=Data!B3"
    other["A6"] = 5
    save(wb, "features.xlsx")


def one_sheet():
    wb = Workbook()
    ws = wb.active
    ws.title = "Only"
    ws["B2"] = "Period:"
    ws["B5"] = "Total:"
    for name, ref in [("N_OutDate", "$C$2"), ("N_Table", "$B$4"), ("N_TotalTime", "$C$5"), ("N_TotalCount", "$D$5")]:
        wb.defined_names.append(DefinedName(name, attr_text="Only!" + ref))
    wb.template = True
    save(wb, "one_sheet.xltx")


def calc_report():
    template = os.path.join(HERE, "..", "..", "..", "output", "template", "VELT_Report.xltx")
    with tempfile.TemporaryDirectory() as work:
        # A private profile: no user settings of this machine reach the file.
        subprocess.run(["/usr/bin/soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                        "--headless", "--norestore", "--convert-to", "xltx:Calc MS Excel 2007 XML Template",
                        "--outdir", os.path.join(work, "out"), template],
                       check=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
        made = os.path.join(work, "out", "VELT_Report.xltx")
        with zipfile.ZipFile(made) as z:
            app = z.read("docProps/app.xml").decode()
            if "LibreOffice" not in app or "template.main+xml" not in z.read("[Content_Types].xml").decode():
                sys.exit("calc_report.xltx: soffice did not write a template of its own")
        shutil.copyfile(made, os.path.join(HERE, "calc_report.xltx"))


BUILDERS = {"features": features, "one_sheet": one_sheet, "calc_report": calc_report}

if __name__ == "__main__":
    for name in sys.argv[1:] or BUILDERS:
        BUILDERS[name]()
