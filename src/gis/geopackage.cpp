#include "gis/geopackage.hpp"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "gis/gdal_support.hpp"
#include "gis/plume_outlines.hpp"

namespace plumex::gis {
namespace {

struct Writer {
  const std::filesystem::path& path;
  const SitePlacement& site;
  GDALDataset& gpkg;
  OGRSpatialReference* srs;

  OGRLayer& layer(const char* name, OGRwkbGeometryType type,
                  std::initializer_list<std::pair<const char*, OGRFieldType>> fields) {
    OGRLayer* l = gpkg.CreateLayer(name, srs, type, nullptr);
    if (l == nullptr) gdalFailure(path, std::string("cannot create the layer ") + name);
    for (const auto& [field, kind] : fields) {
      OGRFieldDefn definition(field, kind);
      if (l->CreateField(&definition) != OGRERR_NONE) gdalFailure(path, std::string("cannot create ") + field);
    }
    return *l;
  }

  void add(OGRLayer& l, OGRFeature& f) {
    if (l.CreateFeature(&f) != OGRERR_NONE) gdalFailure(path, std::string("cannot write to ") + l.GetName());
  }

  OGRPoint point(double x, double y, double z) const {
    const MapPoint p = mapPoint(site, x, y);
    return OGRPoint(p.easting, p.northing, site.baseElevation + z);
  }
};

void setOrNull(OGRFeature& f, const char* field, double value) {
  if (std::isfinite(value)) {
    f.SetField(field, value);
  } else {
    f.SetFieldNull(f.GetFieldIndex(field));
  }
}

void writeSource(Writer& w, const MapLayers& m) {
  OGRLayer& l = w.layer("source", wkbPolygon25D, {{"width", OFTReal}, {"bottom", OFTReal}, {"top", OFTReal}});
  OGRLinearRing ring;
  const double h = 0.5 * m.WIDTH;
  for (const auto& [y, z] : {std::pair{-h, m.Z1}, {h, m.Z1}, {h, m.Z2}, {-h, m.Z2}, {-h, m.Z1}}) {
    OGRPoint p = w.point(0, y, z);
    ring.addPoint(&p);
  }
  OGRPolygon patch;
  patch.addRing(&ring);
  OGRFeature f(l.GetLayerDefn());
  f.SetGeometry(&patch);
  f.SetField("width", m.WIDTH);
  f.SetField("bottom", w.site.baseElevation + m.Z1);
  f.SetField("top", w.site.baseElevation + m.Z2);
  w.add(l, f);
}

void writeWells(Writer& w, const MapLayers& m) {
  OGRLayer& l = w.layer(
      "wells", wkbPoint25D,
      {{"name", OFTString}, {"x", OFTReal}, {"y", OFTReal}, {"z", OFTReal}, {"peak", OFTReal}, {"peak_time", OFTReal}});
  for (const WellPoint& well : m.wells) {
    OGRFeature f(l.GetLayerDefn());
    OGRPoint p = w.point(well.x, well.y, well.z);
    f.SetGeometry(&p);
    f.SetField("name", well.name.c_str());
    f.SetField("x", well.x);
    f.SetField("y", well.y);
    f.SetField("z", well.z);
    setOrNull(f, "peak", well.peak);
    setOrNull(f, "peak_time", well.peakTime);
    w.add(l, f);
  }
}

void writePlumes(Writer& w, const MapLayers& m) {
  OGRLayer& l = w.layer("plumes", wkbMultiPolygon, {{"time", OFTReal}, {"standard", OFTReal}});
  for (const MaximaMap& map : m.maxima) {
    for (double standard : m.standards) {
      std::unique_ptr<OGRMultiPolygon> outline = plumeOutline(w.site, m.grid, map.values, standard);
      if (!outline) continue;
      OGRFeature f(l.GetLayerDefn());
      f.SetGeometryDirectly(outline.release());
      f.SetField("time", map.time);
      f.SetField("standard", standard);
      w.add(l, f);
    }
  }
}

void writeCentreline(Writer& w, const MapLayers& m) {
  OGRLayer& l = w.layer("centreline", wkbLineString, {{"x_from", OFTReal}, {"x_to", OFTReal}});
  const double from = std::max(0.0, m.grid.x0), to = m.grid.x0 + (m.grid.nx - 1) * m.grid.dx;
  if (!(to > from)) return;
  OGRLineString line;
  for (double x : {from, to}) {
    const MapPoint p = mapPoint(w.site, x, 0);
    line.addPoint(p.easting, p.northing);
  }
  OGRFeature f(l.GetLayerDefn());
  f.SetGeometry(&line);
  f.SetField("x_from", from);
  f.SetField("x_to", to);
  w.add(l, f);
}

}  // namespace

void writeGeoPackage(const std::filesystem::path& path, const SitePlacement& site, const MapLayers& layers) {
  GdalSession session;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
  if (driver == nullptr) gdalFailure(path, "GDAL has no GeoPackage driver");
  DatasetPtr gpkg(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!gpkg) gdalFailure(path, "cannot create the GeoPackage");
  const SpatialReferencePtr srs = siteReference(site);
  Writer w{path, site, *gpkg, srs.get()};
  if (gpkg->StartTransaction() != OGRERR_NONE) gdalFailure(path, "cannot start writing");
  writeSource(w, layers);
  writeWells(w, layers);
  writePlumes(w, layers);
  writeCentreline(w, layers);
  if (gpkg->CommitTransaction() != OGRERR_NONE) gdalFailure(path, "cannot finish writing");
  closeWritten(path, std::move(gpkg));
}

}  // namespace plumex::gis
