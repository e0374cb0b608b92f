/*
 * Turns a mesh into the text of a .x document, built whole in memory and then written in one go.
 * Materials come first as named blocks; the mesh follows with its positions, faces, normals,
 * texture coordinates and material list nested inside. That last list points back at the materials
 * by name, so the two must agree.
 */
#include "xwriter.h"

namespace content {

namespace {

// Every component carries its own semicolon, the last one included, so callers add only what
// closes or separates the whole triple.
void Triple(std::string& out, Vec3 v) {
    out += Fixed6(v.x);
    out += ';';
    out += Fixed6(v.y);
    out += ';';
    out += Fixed6(v.z);
    out += ';';
}

void FaceList(std::string& out, const MeshBuilder& mesh, const char* indent) {
    out += indent;
    out += std::to_string(mesh.faces.size());
    out += ";\n";
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
        const Face& f = mesh.faces[i];
        out += indent;
        out += "3;" + std::to_string(f.a) + ',' + std::to_string(f.b) + ',' + std::to_string(f.c) + ';';
        // A comma separates faces, while a second semicolon closes the list: the last face reads
        // like "3;0,1,2;;".
        out += i + 1 < mesh.faces.size() ? ",\n" : ";\n";
    }
}

}   // namespace

std::string XText(const MeshBuilder& mesh, const std::string& meshName) {
    std::string out = "xof 0303txt 0032\n\n";
    for (const MaterialDef& m : mesh.materials) {
        out += "Material " + m.name + " {\n ";
        // The first of the two closing semicolons ends the alpha value, the second the colour as a
        // whole; the extra one after each Triple below does the same.
        out += Fixed6(m.r) + ';' + Fixed6(m.g) + ';' + Fixed6(m.b) + ';' + Fixed6(m.a) + ";;\n ";
        out += Fixed6(m.power) + ";\n ";
        Triple(out, m.specular);
        out += ";\n ";
        Triple(out, m.emissive);
        out += ";\n";
        if (!m.texture.empty()) out += " TextureFilename {\n  \"" + m.texture + "\";\n }\n";
        out += "}\n\n";
    }
    out += "Mesh " + meshName + " {\n ";
    out += std::to_string(mesh.vertices.size()) + ";\n";
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        out += ' ';
        Triple(out, mesh.vertices[i].p);
        out += i + 1 < mesh.vertices.size() ? ",\n" : ";\n";
    }
    FaceList(out, mesh, " ");

    out += "\n MeshNormals {\n  " + std::to_string(mesh.vertices.size()) + ";\n";
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        out += "  ";
        Triple(out, mesh.vertices[i].n);
        out += i + 1 < mesh.vertices.size() ? ",\n" : ";\n";
    }
    FaceList(out, mesh, "  ");
    out += " }\n";

    out += "\n MeshTextureCoords {\n  " + std::to_string(mesh.vertices.size()) + ";\n";
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        out += "  " + Fixed6(mesh.vertices[i].u) + ';' + Fixed6(mesh.vertices[i].v) + ';';
        out += i + 1 < mesh.vertices.size() ? ",\n" : ";\n";
    }
    out += " }\n";

    out += "\n MeshMaterialList {\n  " + std::to_string(mesh.materials.size()) + ";\n  ";
    out += std::to_string(mesh.faces.size()) + ";\n";
    // Each face stores an index into the references written below, so those must keep the order of
    // mesh.materials.
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
        out += "  " + std::to_string(mesh.faces[i].material);
        out += i + 1 < mesh.faces.size() ? ",\n" : ";\n";
    }
    for (const MaterialDef& m : mesh.materials) out += "  {" + m.name + "}\n";
    out += " }\n}\n";
    return out;
}

void WriteX(const std::string& path, const MeshBuilder& mesh, const std::string& meshName) {
    WriteFile(path, XText(mesh, meshName));
}

}   // namespace content
