#!/usr/bin/env python3
"""Prints what VTK's own XML image-data reader makes of a .vti file, as plain
lines for the test to compare:

  extent a b c d e f
  origin x y z
  spacing dx dy dz
  time t                      (when the file has the field TimeValue)
  array NAME TYPE v1 v2 ...   (per point array, in the file's order)

Numbers are Python reprs of the values VTK holds. The script fails when VTK
reports an error or cannot read an array.
"""
import sys

from vtkmodules.vtkIOXML import vtkXMLImageDataReader


def numbers(values):
    return " ".join(repr(float(v)) for v in values)


def main():
    reader = vtkXMLImageDataReader()
    reader.SetFileName(sys.argv[1])
    reader.Update()
    if reader.GetErrorCode() != 0:
        sys.exit("VTK could not read " + sys.argv[1])
    image = reader.GetOutput()
    print("extent", " ".join(str(v) for v in image.GetExtent()))
    print("origin", numbers(image.GetOrigin()))
    print("spacing", numbers(image.GetSpacing()))
    time = image.GetFieldData().GetArray("TimeValue")
    if time is not None:
        print("time", numbers([time.GetValue(0)]))
    points = image.GetPointData()
    if points.GetNumberOfArrays() != reader.GetNumberOfPointArrays():
        sys.exit("VTK read fewer point arrays than the file names")
    for a in range(points.GetNumberOfArrays()):
        array = points.GetArray(a)
        if array.GetNumberOfTuples() != image.GetNumberOfPoints():
            sys.exit("the array " + array.GetName() + " does not hold one value per point")
        values = [array.GetValue(i) for i in range(array.GetNumberOfTuples())]
        print("array", array.GetName(), array.GetDataTypeAsString(), numbers(values))


if __name__ == "__main__":
    main()
