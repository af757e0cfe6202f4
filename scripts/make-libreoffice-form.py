#!/usr/bin/python3
"""Makes tests/viewer/doctools/data/libreoffice-choices-form.pdf: a form
exported by LibreOffice itself (Writer, through Python-UNO), as a user's
office suite writes one.

One A6 landscape page with a list box "list" (One, Two, Three; Two chosen),
a combo box "combo" (Beta), a drop-down list "dropdown" (Red, Green, Blue;
Blue chosen), multi-line text fields "lines" ("First line" / "Second line")
and "korean" ("첫째 줄" / "둘째 줄"), and text fields "emoji" ("OK 😀 done"),
"chinese" (简体中文签名测试), "greek" (Αθήνα), "traditional" (繁體中文簽名測試),
"cyrillic" (Москва) and "latin" (Łódź Straße). LibreOffice sets
/NeedAppearances and writes empty looks for text fields and looks that only
fill their background for the list and combo boxes.

Needs LibreOffice Writer and python3-uno (only to remake the fixture):
  /usr/bin/python3 scripts/make-libreoffice-form.py [OUT.pdf]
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
    # name, service, position and size in 1/100 mm, properties
    ("list", "ListBox", (1000, 1000, 4000, 1800),
     {"StringItemList": ("One", "Two", "Three"), "DefaultSelection": (1,), "Dropdown": False}),
    ("combo", "ComboBox", (6000, 1000, 4000, 800),
     {"StringItemList": ("Alpha", "Beta", "Gamma"), "DefaultText": "Beta", "Dropdown": True}),
    ("dropdown", "ListBox", (11000, 1000, 3500, 800),
     {"StringItemList": ("Red", "Green", "Blue"), "DefaultSelection": (2,), "Dropdown": True}),
    ("lines", "TextField", (1000, 3300, 6000, 1600),
     {"DefaultText": "First line\nSecond line", "MultiLine": True}),
    ("korean", "TextField", (8000, 3300, 6000, 1600),
     {"DefaultText": "첫째 줄\n둘째 줄", "MultiLine": True}),
    ("emoji", "TextField", (1000, 5400, 6000, 800), {"DefaultText": "OK 😀 done"}),
    ("chinese", "TextField", (8000, 5400, 6000, 800), {"DefaultText": "简体中文签名测试"}),
    ("greek", "TextField", (1000, 6700, 6000, 800), {"DefaultText": "Αθήνα"}),
    ("traditional", "TextField", (8000, 6700, 6000, 800), {"DefaultText": "繁體中文簽名測試"}),
    ("cyrillic", "TextField", (1000, 8000, 6000, 800), {"DefaultText": "Москва"}),
    ("latin", "TextField", (8000, 8000, 6000, 800), {"DefaultText": "Łódź Straße"}),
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


def make(out):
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
        form = doc.createInstance("com.sun.star.form.component.Form")
        form.Name = "Form"
        doc.DrawPage.Forms.insertByIndex(0, form)
        for name, service, (x, y, w, h), props in FIELDS:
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
            shape.AnchorPageNo = 1
            doc.DrawPage.add(shape)
        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(out)), (
            prop("FilterName", "writer_pdf_Export"),
            prop("FilterData", uno.Any("[]com.sun.star.beans.PropertyValue", (
                prop("ExportFormFields", True), prop("FormsType", 0),
                prop("UseTaggedPDF", False))))))
        doc.close(True)
    finally:
        try:
            desktop.terminate()
        except Exception:
            pass
        office.wait(timeout=60)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    make(sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "tests", "viewer", "doctools", "data", "libreoffice-choices-form.pdf"))
