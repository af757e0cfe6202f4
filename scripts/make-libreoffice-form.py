#!/usr/bin/python3
"""Makes forms exported by LibreOffice itself (Writer, through Python-UNO),
as a user's office suite writes them, into tests/viewer/doctools/data:

libreoffice-choices-form.pdf: one A6 landscape page with a list box "list"
(One, Two, Three; Two chosen), a combo box "combo" (Beta), a drop-down list
"dropdown" (Red, Green, Blue; Blue chosen), multi-line text fields "lines"
("First line" / "Second line") and "korean" ("첫째 줄" / "둘째 줄"), and text
fields "emoji" ("OK 😀 done"), "chinese" (简体中文签名测试), "greek" (Αθήνα),
"traditional" (繁體中文簽名測試), "cyrillic" (Москва) and "latin" (Łódź
Straße). LibreOffice sets /NeedAppearances and writes empty looks for text
fields and looks that only fill their background for the list and combo
boxes.

libreoffice-repeated-form.pdf: three A6 landscape pages, each with a text
field "name" ("Repeated name"), the same field on every page as a form
repeats a name or a date, and a text field of its own ("note1" to "note3",
"Note 1" to "Note 3").

Needs LibreOffice Writer and python3-uno (only to remake the fixtures):
  /usr/bin/python3 scripts/make-libreoffice-form.py [FOLDER]
"""
import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.awt import Point, Size
from com.sun.star.beans import PropertyValue

FIELDS = [
    # name, service, position and size in 1/100 mm, properties, page
    ("list", "ListBox", (1000, 1000, 4000, 1800),
     {"StringItemList": ("One", "Two", "Three"), "DefaultSelection": (1,), "Dropdown": False}, 1),
    ("combo", "ComboBox", (6000, 1000, 4000, 800),
     {"StringItemList": ("Alpha", "Beta", "Gamma"), "DefaultText": "Beta", "Dropdown": True}, 1),
    ("dropdown", "ListBox", (11000, 1000, 3500, 800),
     {"StringItemList": ("Red", "Green", "Blue"), "DefaultSelection": (2,), "Dropdown": True}, 1),
    ("lines", "TextField", (1000, 3300, 6000, 1600),
     {"DefaultText": "First line\nSecond line", "MultiLine": True}, 1),
    ("korean", "TextField", (8000, 3300, 6000, 1600),
     {"DefaultText": "첫째 줄\n둘째 줄", "MultiLine": True}, 1),
    ("emoji", "TextField", (1000, 5400, 6000, 800), {"DefaultText": "OK 😀 done"}, 1),
    ("chinese", "TextField", (8000, 5400, 6000, 800), {"DefaultText": "简体中文签名测试"}, 1),
    ("greek", "TextField", (1000, 6700, 6000, 800), {"DefaultText": "Αθήνα"}, 1),
    ("traditional", "TextField", (8000, 6700, 6000, 800), {"DefaultText": "繁體中文簽名測試"}, 1),
    ("cyrillic", "TextField", (1000, 8000, 6000, 800), {"DefaultText": "Москва"}, 1),
    ("latin", "TextField", (8000, 8000, 6000, 800), {"DefaultText": "Łódź Straße"}, 1),
]

# The same field on every page, and one of each page's own.
REPEATED_FIELDS = [
    field for page in (1, 2, 3) for field in (
        ("name", "TextField", (1000, 1000, 6000, 800), {"DefaultText": "Repeated name"}, page),
        ("note%d" % page, "TextField", (1000, 3000, 6000, 800),
         {"DefaultText": "Note %d" % page}, page))
]


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def connect(pipe):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(120):
        try:
            return resolver.resolve(
                "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            time.sleep(0.5)
    raise SystemExit("LibreOffice did not answer")


def make(out, fields, pages):
    pipe = "ovidexform%d" % os.getpid()
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    office = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--norestore", "--nologo",
         "-env:UserInstallation=file://" + profile, "--accept=pipe,name=%s;urp;" % pipe])
    try:
        context = connect(pipe)
        desktop = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", context)
        doc = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0,
                                           (prop("Hidden", True),))
        style = doc.StyleFamilies.getByName("PageStyles").getByName("Standard")
        style.Width, style.Height = 14800, 10500
        style.LeftMargin = style.RightMargin = style.TopMargin = style.BottomMargin = 500
        text = doc.Text
        for page in range(2, pages + 1):
            cursor = text.createTextCursorByRange(text.End)
            text.insertControlCharacter(cursor, 0, False)  # a new paragraph
            cursor = text.createTextCursorByRange(text.End)
            cursor.BreakType = uno.Enum("com.sun.star.style.BreakType", "PAGE_BEFORE")
        form = doc.createInstance("com.sun.star.form.component.Form")
        form.Name = "Form"
        doc.DrawPage.Forms.insertByIndex(0, form)
        for name, service, (x, y, w, h), props, page in fields:
            model = doc.createInstance("com.sun.star.form.component." + service)
            model.Name = name
            for key, value in props.items():
                if key == "DefaultSelection":
                    value = uno.Any("[]short", value)
                    uno.invoke(model, "setPropertyValue", (key, value))
                elif key == "StringItemList":
                    uno.invoke(model, "setPropertyValue", (key, uno.Any("[]string", value)))
                else:
                    setattr(model, key, value)
            shape = doc.createInstance("com.sun.star.drawing.ControlShape")
            shape.Position = Point(x, y)
            shape.Size = Size(w, h)
            shape.Control = model
            shape.AnchorType = uno.Enum("com.sun.star.text.TextContentAnchorType", "AT_PAGE")
            shape.AnchorPageNo = page
            doc.DrawPage.add(shape)
            # Named once in the form: a name given before is made unique.
            model.Name = name
        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(out)), (
            prop("FilterName", "writer_pdf_Export"),
            prop("FilterData", uno.Any("[]com.sun.star.beans.PropertyValue", (
                prop("ExportFormFields", True), prop("FormsType", 0),
                # A name on many pages stays that name, not "Text Box 1", ...
                prop("AllowDuplicateFieldNames", True), prop("UseTaggedPDF", False))))))
        doc.close(True)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        office.wait(timeout=60)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "tests", "viewer", "doctools", "data")
    make(os.path.join(folder, "libreoffice-choices-form.pdf"), FIELDS, 1)
    make(os.path.join(folder, "libreoffice-repeated-form.pdf"), REPEATED_FIELDS, 3)
