#!/usr/bin/env python3
"""Reads the files exported for ParaView without the exporter's code and prints
what they hold as plain lines, for the tests to compare.

  read_vtk_files.py xml JOB_01.vti   standard-library XML parser, base64 decoded here
  read_vtk_files.py vtk JOB_01.vti   VTK's own XML image-data reader
  read_vtk_files.py xml JOB.pvd      the data sets of a collection

An image gives the lines "extent a b c d e f", "origin x y z", "spacing dx dy dz",
"time t", "type float32", "count n" and then n values (Python reprs of the
float32 values). A collection gives one "dataset TIMESTEP FILE" line per data set.
A file that is not well-formed XML makes the parser raise, and the script fails.
"""
import base64
import struct
import sys
import xml.etree.ElementTree as ET


def numbers(text):
    return " ".join(repr(float(v)) for v in text.split())


def read_xml_image(root):
    assert root.get("type") == "ImageData" and root.get("byte_order") == "LittleEndian", root.attrib
    assert root.get("header_type", "UInt32") == "UInt32", root.attrib
    image = root.find("ImageData")
    print("extent", image.get("WholeExtent"))
    print("origin", numbers(image.get("Origin")))
    print("spacing", numbers(image.get("Spacing")))
    for array in image.iter("DataArray"):
        if array.get("Name") == "TimeValue":
            print("time", numbers(array.text))
    piece = image.find("Piece")
    assert piece.get("Extent") == image.get("WholeExtent")
    (array,) = [a for a in piece.find("PointData").findall("DataArray") if a.get("Name") == "concentration"]
    assert array.get("format") == "binary", array.attrib
    print("type", {"Float32": "float32"}.get(array.get("type"), array.get("type")))
    raw = base64.b64decode(array.text.strip())
    (length,) = struct.unpack("<I", raw[:4])
    assert length == len(raw) - 4, (length, len(raw))
    values = struct.unpack(f"<{length // 4}f", raw[4:])
    print("count", len(values))
    for v in values:
        print(repr(v))


def read_vtk_image(name):
    from vtkmodules.vtkIOXML import vtkXMLImageDataReader

    reader = vtkXMLImageDataReader()
    reader.SetFileName(name)
    reader.Update()
    image = reader.GetOutput()
    print("extent", " ".join(str(v) for v in image.GetExtent()))
    print("origin", " ".join(repr(float(v)) for v in image.GetOrigin()))
    print("spacing", " ".join(repr(float(v)) for v in image.GetSpacing()))
    time = image.GetFieldData().GetArray("TimeValue")
    if time is not None:
        print("time", repr(float(time.GetValue(0))))
    array = image.GetPointData().GetArray("concentration")
    print("type", {"float": "float32"}.get(array.GetDataTypeAsString(), array.GetDataTypeAsString()))
    print("count", array.GetNumberOfTuples())
    for i in range(array.GetNumberOfTuples()):
        print(repr(float(array.GetValue(i))))


def main():
    mode, name = sys.argv[1], sys.argv[2]
    if mode == "vtk":
        read_vtk_image(name)
        return
    root = ET.parse(name).getroot()
    if root.get("type") == "Collection":
        for data_set in root.find("Collection").findall("DataSet"):
            print("dataset", repr(float(data_set.get("timestep"))), data_set.get("file"))
    else:
        read_xml_image(root)


if __name__ == "__main__":
    main()
