// Exports for other tools. Values are written as the shortest text that reads
// back to the same number (REAL values at 32 bits), so an export holds exactly
// what the result file held.
#include <charconv>
#include <ostream>

#include "maps/draw.hpp"
#include "maps/maps.hpp"

namespace tmx::maps {

namespace {

std::string value_text(const MapSeries& ms, double v) {
  return ms.s->real ? num(static_cast<float>(v)) : num(v);
}

}  // namespace

void series_csv(const MapSeries& ms, std::ostream& out) {
  std::string o = "time_s,row,column," + ms.key + (ms.unit == "ft" ? "_ft" : "_mg_l") + "\n";
  char buf[16];
  const auto add = [&](int v) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    o.append(buf, r.ptr);
  };
  const Series& s = *ms.s;
  for (std::size_t k = 0; k < s.blocks.size(); ++k) {
    const std::string t = num(ms.pages[k].t) + ",";
    const std::vector<double>& v = s.blocks[k].v;
    for (int iy = 1; iy <= s.rows; ++iy)
      for (int ix = 1; ix <= s.cols; ++ix) {
        o += t;
        add(iy + ms.row0);
        o += ',';
        add(ix + ms.col0);
        o += ',';
        o += value_text(ms, v[static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(s.cols) +
                             static_cast<std::size_t>(ix - 1)]);
        o += '\n';
      }
    if (o.size() > (1u << 20)) {
      out.write(o.data(), static_cast<std::streamsize>(o.size()));
      o.clear();
    }
  }
  out.write(o.data(), static_cast<std::streamsize>(o.size()));
}

// VTK's y axis points up while row 1 is the top row of the maps: rows are
// written bottom row first and y is measured up from the grid's lower edge,
// so ParaView shows the same picture as the maps and the reports. Inactive
// cells are flagged hidden (vtkGhostType 32) so they take no part in the range.
std::string block_vti(const Dataset& ds, const MapSeries& ms, std::size_t k) {
  const Series& s = *ms.s;
  const double x0 = ms.col0 * ds.xdel;
  const double y0 = (ds.ny - (ms.row0 + s.rows)) * ds.ydel;
  const std::string ext = "0 " + std::to_string(s.cols) + " 0 " + std::to_string(s.rows) + " 0 0";
  std::string o = "<?xml version=\"1.0\"?>\n"
                  "<VTKFile type=\"ImageData\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
                  "<ImageData WholeExtent=\"" + ext + "\" Origin=\"" + num(x0) + " " + num(y0) +
                  " 0\" Spacing=\"" + num(ds.xdel) + " " + num(ds.ydel) + " 1\">\n"
                  "<FieldData>\n<DataArray type=\"Float64\" Name=\"TimeValue\" NumberOfTuples=\"1\" "
                  "format=\"ascii\">" + num(ms.pages[k].t) + "</DataArray>\n</FieldData>\n"
                  "<Piece Extent=\"" + ext + "\">\n<CellData Scalars=\"" + ms.key + "\">\n"
                  "<DataArray type=\"" + (s.real ? "Float32" : "Float64") + "\" Name=\"" + ms.key +
                  "\" format=\"ascii\">\n";
  const std::vector<double>& v = s.blocks[k].v;
  std::string ghost;
  for (int iy = s.rows; iy >= 1; --iy) {
    for (int ix = 1; ix <= s.cols; ++ix) {
      o += value_text(ms, v[static_cast<std::size_t>(iy - 1) * static_cast<std::size_t>(s.cols) +
                           static_cast<std::size_t>(ix - 1)]);
      o += ix < s.cols ? ' ' : '\n';
      ghost += ds.active(ix + ms.col0, iy + ms.row0) ? '0' : '3';
      if (!ds.active(ix + ms.col0, iy + ms.row0)) ghost += '2';
      ghost += ix < s.cols ? ' ' : '\n';
    }
  }
  o += "</DataArray>\n<DataArray type=\"UInt8\" Name=\"vtkGhostType\" format=\"ascii\">\n";
  o += ghost;
  o += "</DataArray>\n</CellData>\n</Piece>\n</ImageData>\n</VTKFile>\n";
  return o;
}

std::string series_pvd(const MapSeries& ms) {
  std::string o = "<?xml version=\"1.0\"?>\n"
                  "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
                  "<Collection>\n";
  for (std::size_t k = 0; k < ms.names.size(); ++k)
    o += "<DataSet timestep=\"" + num(ms.pages[k].t) + "\" group=\"\" part=\"0\" file=\"" +
         ms.names[k] + ".vti\"/>\n";
  o += "</Collection>\n</VTKFile>\n";
  return o;
}

}  // namespace tmx::maps
