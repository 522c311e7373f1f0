/*
 * Writes a job's map layers into a new GeoPackage through GDAL's GPKG driver. writeGeoPackage
 * opens a GdalSession, creates the file and its spatial reference, and passes a Writer to one
 * function per layer. Each function creates its layer and fields with Writer::layer and adds
 * features with Writer::add, and any failure throws WriteError through gdalFailure. All layers are
 * written inside one transaction that is committed before the file is closed. Model coordinates
 * become map coordinates through mapPoint, and heights become elevations by adding the site's base
 * elevation.
 */
#include "gis/geopackage.hpp"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "gis/gdal_support.hpp"
#include "gis/plume_outlines.hpp"

namespace plumex::gis {
namespace {

struct Writer {
  const std::filesystem::path& path;
  const SitePlacement& site;
  GDALDataset& gpkg;
  // Null when the site has no EPSG code; layers are then created without a reference.
  OGRSpatialReference* srs;

  OGRLayer& layer(const std::string& name, OGRwkbGeometryType type,
                  const std::vector<std::pair<const char*, OGRFieldType>>& fields) {
    OGRLayer* l = gpkg.CreateLayer(name.c_str(), srs, type, nullptr);
    if (l == nullptr) gdalFailure(path, "cannot create the layer " + name);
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
  // Non-finite values, such as the NaN of a point well's screen or a missing peak, are stored as
  // NULL rather than as numbers.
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
  // Five corners trace the vertical rectangle and close on the first: WIDTH 10 spans y from -5 to
  // 5, between heights Z1 and Z2 at x = 0.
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

// The wells as `name`; a site job's (`screens`) with their screens, a
// screened well placed at the middle of its screen.
void writeWells(Writer& w, const std::string& name, const std::vector<WellPoint>& wells, bool screens) {
  std::vector<std::pair<const char*, OGRFieldType>> fields{
      {"name", OFTString}, {"x", OFTReal}, {"y", OFTReal}, {"z", OFTReal}};
  // Screen fields come between z and the peaks, and only for site jobs, so the layer's column
  // order depends on the job.
  if (screens) fields.insert(fields.end(), {{"screen_bottom", OFTReal}, {"screen_top", OFTReal}});
  fields.insert(fields.end(), {{"peak", OFTReal}, {"peak_time", OFTReal}});
  OGRLayer& l = w.layer(name, wkbPoint25D, fields);
  for (const WellPoint& well : wells) {
    OGRFeature f(l.GetLayerDefn());
    const bool screened = std::isfinite(well.screenBottom);
    // A screened well sits at the middle of its screen, so bottom 2 and top 6 give height 4; a
    // point well uses z.
    OGRPoint p = w.point(well.x, well.y, screened ? 0.5 * (well.screenBottom + well.screenTop) : well.z);
    f.SetGeometry(&p);
    f.SetField("name", well.name.c_str());
    f.SetField("x", well.x);
    f.SetField("y", well.y);
    setOrNull(f, "z", well.z);
    if (screens) {
      setOrNull(f, "screen_bottom", well.screenBottom);
      setOrNull(f, "screen_top", well.screenTop);
    }
    setOrNull(f, "peak", well.peak);
    setOrNull(f, "peak_time", well.peakTime);
    w.add(l, f);
  }
}

void writePlumes(Writer& w, const std::string& name, const PlanGrid& grid, const std::vector<MaximaMap>& maxima,
                 const std::vector<double>& standards) {
  OGRLayer& l = w.layer(name, wkbMultiPolygon, {{"time", OFTReal}, {"standard", OFTReal}});
  for (const MaximaMap& map : maxima) {
    for (double standard : standards) {
      // When plumeOutline returns null, nothing is written for that time and standard; each
      // remaining pair gives one feature.
      std::unique_ptr<OGRMultiPolygon> outline = plumeOutline(w.site, grid, map.values, standard);
      if (!outline) continue;
      OGRFeature f(l.GetLayerDefn());
      // SetGeometryDirectly takes ownership, so the unique_ptr gives the geometry up rather than
      // deleting it.
      f.SetGeometryDirectly(outline.release());
      f.SetField("time", map.time);
      f.SetField("standard", standard);
      w.add(l, f);
    }
  }
}

// A site job's sources: each as the source layer's patch, at its own x and y.
void writeSources(Writer& w, const std::vector<SourcePatch>& sources) {
  OGRLayer& l = w.layer(
      "sources", wkbPolygon25D,
      {{"name", OFTString}, {"x", OFTReal}, {"y", OFTReal}, {"width", OFTReal}, {"bottom", OFTReal}, {"top", OFTReal}});
  for (const SourcePatch& s : sources) {
    OGRLinearRing ring;
    const double a = s.y - 0.5 * s.width, b = s.y + 0.5 * s.width;
    for (const auto& [y, z] : {std::pair{a, s.bottom}, {b, s.bottom}, {b, s.top}, {a, s.top}, {a, s.bottom}}) {
      OGRPoint p = w.point(s.x, y, z);
      ring.addPoint(&p);
    }
    OGRPolygon patch;
    patch.addRing(&ring);
    OGRFeature f(l.GetLayerDefn());
    f.SetGeometry(&patch);
    f.SetField("name", s.name.c_str());
    f.SetField("x", s.x);
    f.SetField("y", s.y);
    f.SetField("width", s.width);
    f.SetField("bottom", w.site.baseElevation + s.bottom);
    f.SetField("top", w.site.baseElevation + s.top);
    w.add(l, f);
  }
}

// The across-flow extent a window of infinite width is drawn over: the
// grid's, or without one the sources' and wells'.
std::pair<double, double> acrossExtent(const MapLayers& m) {
  // With a grid, the extent runs from its first to its last node row: y0 = -4, ny = 5, dy = 2 give
  // -4 to 4.
  if (m.grid.ny > 0) return {m.grid.y0, m.grid.y0 + (m.grid.ny - 1) * m.grid.dy};
  // Without a grid, starting from 0 keeps y = 0, the centre line, inside the extent even when
  // every source and well lies to one side.
  double lo = 0, hi = 0;
  for (const SourcePatch& s : m.sources) lo = std::min(lo, s.y - 0.5 * s.width), hi = std::max(hi, s.y + 0.5 * s.width);
  for (const SpeciesLayers& s : m.species) {
    for (const WellPoint& well : s.wells) lo = std::min(lo, well.y), hi = std::max(hi, well.y);
  }
  return {lo, hi};
}

void writePlanes(Writer& w, const MapLayers& m) {
  OGRLayer& l = w.layer("control_planes", wkbLineString,
                        {{"name", OFTString},
                         {"x", OFTReal},
                         {"y_from", OFTReal},
                         {"y_to", OFTReal},
                         {"z_from", OFTReal},
                         {"z_to", OFTReal}});
  const auto [lo, hi] = acrossExtent(m);
  for (const PlaneLine& plane : m.planes) {
    OGRLineString line;
    // Infinite bounds are drawn at the across-flow extent, while the attributes below store them
    // as NULL.
    for (double y : {std::isfinite(plane.yFrom) ? plane.yFrom : lo, std::isfinite(plane.yTo) ? plane.yTo : hi}) {
      const MapPoint p = mapPoint(w.site, plane.x, y);
      line.addPoint(p.easting, p.northing);
    }
    OGRFeature f(l.GetLayerDefn());
    f.SetGeometry(&line);
    f.SetField("name", plane.name.c_str());
    f.SetField("x", plane.x);
    setOrNull(f, "y_from", plane.yFrom);
    setOrNull(f, "y_to", plane.yTo);
    f.SetField("z_from", plane.zFrom);
    f.SetField("z_to", plane.zTo);
    w.add(l, f);
  }
}

void writeCentreline(Writer& w, const MapLayers& m) {
  OGRLayer& l = w.layer("centreline", wkbLineString, {{"x_from", OFTReal}, {"x_to", OFTReal}});
  // The line starts at the source, x = 0, or at the grid's first column when that lies downstream:
  // x0 = -50, nx = 11, dx = 20 give 0 to 150.
  const double from = std::max(0.0, m.grid.x0), to = m.grid.x0 + (m.grid.nx - 1) * m.grid.dx;
  // When the end is not beyond the start, or either is NaN, the layer stays empty rather than
  // missing.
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
  // The session is declared first so that its quiet handler still holds while the dataset is
  // closed, including on the way out of an exception.
  GdalSession session;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
  if (driver == nullptr) gdalFailure(path, "GDAL has no GeoPackage driver");
  DatasetPtr gpkg(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!gpkg) gdalFailure(path, "cannot create the GeoPackage");
  const SpatialReferencePtr srs = siteReference(site);
  Writer w{path, site, *gpkg, srs.get()};
  if (gpkg->StartTransaction() != OGRERR_NONE) gdalFailure(path, "cannot start writing");
  // Sources mark a site job, which chooses between the sources and source layers and decides
  // whether the top-level wells carry screens.
  const bool siteJob = !layers.sources.empty();
  if (siteJob) {
    writeSources(w, layers.sources);
  } else {
    writeSource(w, layers);
  }
  if (layers.species.empty()) {
    writeWells(w, "wells", layers.wells, siteJob);
    writePlumes(w, "plumes", layers.grid, layers.maxima, layers.standards);
  }
  for (const SpeciesLayers& s : layers.species) {
    writeWells(w, "wells_" + s.name, s.wells, true);
    writePlumes(w, "plumes_" + s.name, layers.grid, s.maxima, s.standards);
  }
  writeCentreline(w, layers);
  if (!layers.planes.empty()) writePlanes(w, layers);
  if (gpkg->CommitTransaction() != OGRERR_NONE) gdalFailure(path, "cannot finish writing");
  closeWritten(path, std::move(gpkg));
}

}  // namespace plumex::gis
