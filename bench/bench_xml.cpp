/*
 * Measures how long modXML::LoadDocument takes on XML inputs built to be expensive. Each entry of
 * shapes() pairs a label with a function that builds its bytes, in most cases by having fill()
 * repeat one small piece up to the size limit. The benchmark argument is an index into that table,
 * so a new entry is picked up by the registration at the end without further changes. An input's
 * bytes are built before timing starts, and the run also reports whether the input was refused and
 * how large it was.
 */
#include "designer/modXML.h"

#include <QDomDocument>

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace {

// Hostile exchange files just under the size limit: each must be refused or read quickly.
QByteArray fill(const QByteArray& head, const std::function<QByteArray(qint64)>& piece,
                const QByteArray& tail)
{
    QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + head;
    for (qint64 i = 0;; ++i) {
        const QByteArray next = piece(i);
        // The tail is counted before a piece is accepted, so the closing markup always fits. The
        // result falls short of the limit by less than one piece.
        if (bytes.size() + next.size() + tail.size() > modXML::kMaxFileBytes) {
            break;
        }
        bytes += next;
    }
    return bytes + tail;
}

QByteArray n(qint64 i)
{
    return QByteArray::number(i);
}

struct Shape
{
    const char* name;
    std::function<QByteArray()> make;
};

const std::vector<Shape>& shapes()
{
    // Built on first use, because the BENCHMARK registration below already asks for the size
    // during static initialisation. Only the builder functions are kept here, not the large
    // inputs.
    static const std::vector<Shape> all = {
        {"AttributesOnOneElement",
         [] {
             // The index makes each name distinct: a0, a1, a2 and so on, all on one element.
             return fill(
                 "<dataroot", [](qint64 i) { return " a" + n(i) + "=\"\""; }, "/>");
         }},
        {"SameAttributeRepeated",
         [] {
             return fill(
                 "<dataroot", [](qint64) { return QByteArray(" a=''"); }, "/>");
         }},
        {"AttributesSpreadOverElements",
         [] {
             return fill(
                 "<dataroot>",
                 [](qint64 i) {
                     QByteArray e = "<r";
                     // Each element stops at the per-element cap, so the attributes pile up across
                     // the document and not on a single element.
                     for (int k = 0; k < modXML::kMaxAttributesPerElement; ++k) {
                         e += " a" + n(k) + "='" + n(i) + "'";
                     }
                     return e + "/>";
                 },
                 "</dataroot>");
         }},
        {"NamespaceDeclarations",
         [] {
             return fill(
                 "<dataroot>",
                 [](qint64 i) {
                     QByteArray e = "<r";
                     for (int k = 0; k < 32; ++k) {
                         // The prefixes p0 to p31 recur on every element but are bound to a new
                         // URI each time: u0 on the first, u1 on the second.
                         e += " xmlns:p" + n(k) + "='u" + n(i) + "'";
                     }
                     return e + "/>";
                 },
                 "</dataroot>");
         }},
        {"OneLongAttributeValue",
         [] {
             return fill(
                 "<dataroot a='", [](qint64) { return QByteArray(4096, 'x'); }, "'/>");
         }},
        {"OneLongElementName",
         [] {
             return fill(
                 "<d", [](qint64) { return QByteArray(4096, 'x'); }, "/>");
         }},
        {"ManyEmptyElements",
         [] {
             return fill(
                 "<dataroot>", [](qint64) { return QByteArray("<a/>"); }, "</dataroot>");
         }},
        {"ManyComments",
         [] {
             return fill(
                 "<dataroot>", [](qint64) { return QByteArray("<!---->"); }, "</dataroot>");
         }},
        {"ManyInstructions",
         [] {
             return fill(
                 "<dataroot>", [](qint64) { return QByteArray("<?a?>"); }, "</dataroot>");
         }},
        {"ManyCharacterReferences",
         [] {
             // Ten bytes of input decode to two characters, "A" and "<".
             return fill(
                 "<dataroot>", [](qint64) { return QByteArray("&#x41;&lt;"); }, "</dataroot>");
         }},
        {"ManyCdataSections",
         [] {
             return fill(
                 "<dataroot>", [](qint64) { return QByteArray("<![CDATA[x]]>"); }, "</dataroot>");
         }},
        {"ManyTextNodes",
         [] {
             // The empty element between the letters keeps them from merging into one text node.
             return fill(
                 "<dataroot>", [](qint64) { return QByteArray("x<a/>"); }, "</dataroot>");
         }},
        {"ElementsJustWithinTheBound",
         [] {
             // The root counts as an element too, hence one child fewer than kMaxElements. The
             // size comes from the element count here, not from fill().
             return "<?xml version=\"1.0\"?><dataroot>" +
                    QByteArray("<a>x</a>").repeated(int(modXML::kMaxElements) - 1) + "</dataroot>";
         }},
        {"AttributesJustWithinTheBound",
         [] {
             // One attribute on each of kMaxAttributes elements, then plain elements for the rest.
             // With the root, the total is again exactly kMaxElements.
             return "<?xml version=\"1.0\"?><dataroot>" +
                    QByteArray("<r a='1'/>").repeated(int(modXML::kMaxAttributes)) +
                    QByteArray("<a>x</a>").repeated(int(modXML::kMaxElements - modXML::kMaxAttributes) - 1) +
                    "</dataroot>";
         }},
        {"DeepAndWide",
         [] {
             // The root is level 1 and the nested elements take levels 2 to kMaxDepth - 1, so each
             // repeated leaf sits at kMaxDepth itself.
             const QByteArray open = QByteArray("<d>").repeated(modXML::kMaxDepth - 2);
             const QByteArray close = QByteArray("</d>").repeated(modXML::kMaxDepth - 2);
             return fill(
                 "<dataroot>" + open, [](qint64) { return QByteArray("<a>x</a>"); }, close + "</dataroot>");
         }},
    };
    return all;
}

void BM_LoadHostileXml(benchmark::State& state)
{
    const Shape& shape = shapes().at(size_t(state.range(0)));
    state.SetLabel(shape.name);
    const QByteArray bytes = shape.make();
    bool refused = false;
    for (auto _ : state) {
        // A fresh document for each pass; its destruction falls within the measured time as well.
        QDomDocument doc;
        // LoadDocument returns a value only when it refuses the input.
        refused = modXML::LoadDocument(bytes, doc).has_value();
        benchmark::DoNotOptimize(doc);
    }
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["MB"] = double(bytes.size()) / (1024.0 * 1024.0);
}
// One timed pass for each shape, with the range running over the valid indexes of shapes().
BENCHMARK(BM_LoadHostileXml)
    ->DenseRange(0, int(shapes().size()) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
