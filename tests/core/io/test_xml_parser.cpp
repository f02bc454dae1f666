// XMLParser: the node sequence (type, name, byte offset) of small inputs, its
// forgiving rules and cut-short constructs, attributes and the empty flag,
// seeking and skipping, opening files and buffers, and, on well-formed
// documents, the same sequence as Python's expat gives (CurrentByteIndex).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "core/io/xml_parser.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/peer_process.h"
#include "tests/support/report_capture.h"

namespace {

std::string narrow(const String &p_text) {
	return p_text.utf8().get_data();
}

Vector<uint8_t> bytes_of(const std::string &p_text) {
	Vector<uint8_t> bytes;
	bytes.resize(int(p_text.size()));
	for (size_t i = 0; i < p_text.size(); i++)
		bytes.set(int(i), uint8_t(p_text[i]));
	return bytes;
}

/* One node as "TYPE offset name", the attributes as " [name=value]" and a
 * trailing " /" when the empty flag is set on an element. */
std::string describe(XMLParser *p_parser) {
	static const char *types[] = { "NONE", "ELEMENT", "END", "TEXT", "COMMENT", "CDATA", "UNKNOWN" };
	XMLParser::NodeType type = p_parser->get_node_type();
	std::string out = std::string(types[type]) + " " + std::to_string(p_parser->get_node_offset()) + " ";
	out += narrow(type == XMLParser::NODE_TEXT ? p_parser->get_node_data() : p_parser->get_node_name());
	if (type == XMLParser::NODE_ELEMENT) {
		for (int i = 0; i < p_parser->get_attribute_count(); i++)
			out += " [" + narrow(p_parser->get_attribute_name(i)) + "=" + narrow(p_parser->get_attribute_value(i)) + "]";
		if (p_parser->is_empty())
			out += " /";
	}
	return out;
}

std::vector<std::string> walk(const std::string &p_document) {
	Ref<XMLParser> parser = memnew(XMLParser);
	EXPECT_EQ(parser->open_buffer(bytes_of(p_document)), OK);
	std::vector<std::string> nodes;
	// A bound on the nodes read: every read moves forward.
	for (size_t i = 0; i <= p_document.size() && parser->read() == OK; i++)
		nodes.push_back(describe(parser.ptr()));
	EXPECT_EQ(parser->read(), ERR_FILE_EOF); // and again, as often as asked
	return nodes;
}

struct WalkCase {
	std::string document;
	std::vector<std::string> nodes;
};

TEST(XMLParser, NodeSequences) {
	const WalkCase cases[] = {
		{ "<a>b</a>", { "ELEMENT 0 a", "TEXT 3 b", "END 4 a" } },
		{ "<br/>", { "ELEMENT 0 br /" } },
		{ "<br />", { "ELEMENT 0 br /" } },
		{ "<p><br/></p>", { "ELEMENT 0 p", "ELEMENT 3 br /", "END 8 p" } },
		// whitespace-only text of at most two bytes is dropped; the next node keeps its offset
		{ "<a>\n</a>", { "ELEMENT 0 a", "END 3 a" } },
		{ "<a>\n </a>", { "ELEMENT 0 a", "END 3 a" } },
		{ "<a>\n  </a>", { "ELEMENT 0 a", "TEXT 3 \n  ", "END 6 a" } },
		{ "<a>x\n</a>", { "ELEMENT 0 a", "TEXT 3 x\n", "END 5 a" } },
		// entities: five names, case-sensitive, nothing else
		{ "<a>x &lt; y</a>", { "ELEMENT 0 a", "TEXT 3 x < y", "END 11 a" } },
		{ "<a>&lt;a</a>", { "ELEMENT 0 a", "TEXT 3 <a", "END 8 a" } },
		{ "<a>&amp;&gt;&quot;&apos;</a>", { "ELEMENT 0 a", "TEXT 3 &>\"'", "END 24 a" } },
		{ "<a>&amp;lt;</a>", { "ELEMENT 0 a", "TEXT 3 &lt;", "END 11 a" } },
		{ "<a>&#65;&AMP;&nbsp;&amp</a>", { "ELEMENT 0 a", "TEXT 3 &#65;&AMP;&nbsp;&amp", "END 23 a" } },
		{ "<a>x&l</a>", { "ELEMENT 0 a", "TEXT 3 x&l", "END 6 a" } },
		{ "<a>&lt</a>", { "ELEMENT 0 a", "TEXT 3 &lt", "END 6 a" } },
		// attributes: either quote, blanks around "=", entities in values only
		{ "<e x='1' y = \"2\" z=\"A&amp;B\" a&amp;b='x'>", { "ELEMENT 0 e [x=1] [y=2] [z=A&B] [a&amp;b=x]" } },
		{ "<e q=\"it's\" r='say \"hi\"'/>", { "ELEMENT 0 e [q=it's] [r=say \"hi\"] /" } },
		{ "<e =\"v\"/>", { "ELEMENT 0 e [=v] /" } },
		// without "=" and quotes the name runs on, and the value is taken beyond the tag
		{ "<e a><f x=\"1\"/>", { "ELEMENT 0 e [a><f=1] /" } },
		// end tags keep what stands before the ">"
		{ "<a></a >", { "ELEMENT 0 a", "END 3 a " } },
		// comments count their brackets; every "<!" that is not CDATA is one
		{ "<!-- c -->", { "COMMENT 0  c " } },
		{ "<!-- a <b> c -->", { "COMMENT 0  a <b> c " } },
		{ "<!DOCTYPE html><html/>", { "COMMENT 0 CTYPE ht", "ELEMENT 15 html /" } },
		{ "<!><a/>", { "COMMENT 0 ", "ELEMENT 3 a /" } },
		{ "<!a><b/>", { "COMMENT 0 ", "ELEMENT 4 b /" } },
		{ "<!ab><b/>", { "COMMENT 0 ", "ELEMENT 5 b /" } },
		{ "<![CDATA[x<y]]>", { "CDATA 0 x<y" } },
		{ "<![CDATA[]]><a/>", { "CDATA 0 ", "ELEMENT 12 a /" } },
		{ "<?xml version=\"1.0\"?>\n<r/>", { "UNKNOWN 0 ?xml version=\"1.0\"?", "ELEMENT 21 r /" } }, // the dropped line feed's offset
		// text after the last tag is never reported
		{ "<a/>tail", { "ELEMENT 0 a /" } },
		{ "lead<a/>", { "TEXT 0 lead", "ELEMENT 4 a /" } },
		// a zero byte ends the document
		{ std::string("<a>b\0</a>", 9), { "ELEMENT 0 a" } },
		{ std::string("<a/>\0<b/>", 9), { "ELEMENT 0 a /" } },
		// offsets count bytes, and text is decoded from UTF-8
		{ "<ä å=\"ö\">日本</ä>", { "ELEMENT 0 ä [å=ö]", "TEXT 12 日本", "END 18 ä" } },
		// constructs the end of the data cuts short
		{ "<a x=\"1", { "ELEMENT 0 a" } },
		{ "<a x=\"1\" y=", { "ELEMENT 0 a [x=1]" } },
		{ "<a x", { "ELEMENT 0 a" } },
		{ "<abc", { "ELEMENT 0 abc" } },
		{ "</ab", { "END 0 ab" } },
		{ "<?xm", { "UNKNOWN 0 ?xm" } },
		{ "<!-- open", { "COMMENT 0 " } },
		{ "<!-- <a> -", { "COMMENT 0 " } },
		{ "<![CDA", { "CDATA 0 " } },
		{ "<![CDATA[", { "CDATA 0 " } },
		{ "<![CDATA[abc]]", { "CDATA 0 " } },
		{ "<!", { "COMMENT 0 " } },
		{ "<a/><", { "ELEMENT 0 a /" } },
		{ "<", {} },
		{ "x", {} },
		{ " \n", {} },
	};
	for (const WalkCase &c : cases) {
		SCOPED_TRACE(c.document);
		ReportCapture capture;
		EXPECT_EQ(walk(c.document), c.nodes);
		EXPECT_TRUE(capture.empty());
	}
}

TEST(XMLParser, EmptyFlagAndAttributesStayWithTheLastTag) {
	Ref<XMLParser> parser = memnew(XMLParser);
	ASSERT_EQ(parser->open_buffer(bytes_of("<a k=\"v\" k=\"w\"/>text<!--c--><![CDATA[d]]><?p?></a>")), OK);
	ASSERT_EQ(parser->read(), OK);
	EXPECT_TRUE(parser->is_empty());
	// text, comment, CDATA and "<?" nodes leave the flag and the attributes as they were
	for (XMLParser::NodeType type : { XMLParser::NODE_TEXT, XMLParser::NODE_COMMENT, XMLParser::NODE_CDATA, XMLParser::NODE_UNKNOWN }) {
		ASSERT_EQ(parser->read(), OK);
		EXPECT_EQ(parser->get_node_type(), type);
		EXPECT_TRUE(parser->is_empty());
		EXPECT_EQ(parser->get_attribute_count(), 2);
	}
	EXPECT_TRUE(parser->has_attribute("k"));
	EXPECT_FALSE(parser->has_attribute("K"));
	EXPECT_EQ(narrow(parser->get_attribute_value("k")), "v"); // the first of that name
	EXPECT_EQ(narrow(parser->get_attribute_value_safe("k")), "v");
	EXPECT_EQ(narrow(parser->get_attribute_value_safe("missing")), "");
	// an end tag clears both
	ASSERT_EQ(parser->read(), OK);
	EXPECT_EQ(parser->get_node_type(), XMLParser::NODE_ELEMENT_END);
	EXPECT_FALSE(parser->is_empty());
	EXPECT_EQ(parser->get_attribute_count(), 0);
	EXPECT_EQ(parser->get_current_line(), 0);

	ReportCapture capture;
	EXPECT_EQ(narrow(parser->get_attribute_value("missing")), "");
	EXPECT_EQ(narrow(parser->get_attribute_name(0)), "");
	EXPECT_EQ(narrow(parser->get_attribute_value(-1)), "");
	EXPECT_EQ(narrow(parser->get_node_data()), ""); // not a text node
	ASSERT_EQ(parser->open_buffer(bytes_of("<a>t</a>")), OK);
	parser->read();
	parser->read();
	EXPECT_EQ(narrow(parser->get_node_name()), ""); // a text node
	EXPECT_EQ(narrow(parser->get_node_data()), "t");
	EXPECT_EQ(capture.texts(), std::vector<std::string>({
	                                   "Condition ' idx<0 ' is true. returned: \"\"",
	                                   "Index p_idx out of size (attributes.size()).",
	                                   "Index p_idx out of size (attributes.size()).",
	                                   "Condition ' node_type != NODE_TEXT ' is true. returned: \"\"",
	                                   "Condition ' node_type == NODE_TEXT ' is true. returned: \"\"",
	                           }));
}

TEST(XMLParser, SeekAndSkipSection) {
	Ref<XMLParser> parser = memnew(XMLParser);
	const std::string document = "<a><b/><c>t</c></a>\n <d/>";
	ASSERT_EQ(parser->open_buffer(bytes_of(document)), OK);
	ASSERT_EQ(parser->read(), OK);
	parser->skip_section(); // on a: to a's end tag
	EXPECT_EQ(describe(parser.ptr()), "END 15 a");
	ASSERT_EQ(parser->read(), OK);
	EXPECT_EQ(describe(parser.ptr()), "ELEMENT 19 d /"); // after two dropped bytes of whitespace
	uint64_t offset = parser->get_node_offset();
	parser->skip_section(); // on an empty element: nothing
	EXPECT_EQ(describe(parser.ptr()), "ELEMENT 19 d /");

	// Seeking to a reported offset reads that node again; the offset of a
	// dropped whitespace text re-reads the element after it.
	EXPECT_EQ(parser->seek(3), OK);
	EXPECT_EQ(describe(parser.ptr()), "ELEMENT 3 b /");
	EXPECT_EQ(parser->seek(offset), OK);
	EXPECT_EQ(describe(parser.ptr()), "ELEMENT 19 d /");
	EXPECT_EQ(parser->seek(0), OK);
	ASSERT_EQ(parser->read(), OK);
	ASSERT_EQ(parser->read(), OK);
	EXPECT_EQ(describe(parser.ptr()), "ELEMENT 7 c");
	parser->skip_section(); // on c: to c's end tag
	EXPECT_EQ(describe(parser.ptr()), "END 11 c");
	ASSERT_EQ(parser->seek(10), OK); // on the text inside c: to the end of c
	parser->skip_section();
	EXPECT_EQ(describe(parser.ptr()), "END 11 c");

	ReportCapture capture;
	EXPECT_EQ(parser->seek(document.size()), ERR_FILE_EOF);
	EXPECT_EQ(parser->seek(uint64_t(-1)), ERR_FILE_EOF); // a negative script argument
	Ref<XMLParser> closed = memnew(XMLParser);
	EXPECT_EQ(closed->seek(0), ERR_FILE_EOF);
	EXPECT_EQ(closed->read(), ERR_FILE_EOF);
	EXPECT_EQ(closed->get_node_type(), XMLParser::NODE_NONE);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({
	                                   "Condition ' p_pos >= length ' is true. returned: ERR_FILE_EOF",
	                                   "Condition ' p_pos >= length ' is true. returned: ERR_FILE_EOF",
	                                   "Condition ' !data ' is true. returned: ERR_FILE_EOF",
	                           }));
}

TEST(XMLParser, OpeningFilesAndBuffers) {
	TempFolder tmp;
	Ref<XMLParser> parser = memnew(XMLParser);
	ReportCapture capture;
	EXPECT_EQ(parser->open_buffer(Vector<uint8_t>()), ERR_INVALID_DATA);
	EXPECT_EQ(parser->open(tmp.str("missing.xml")), ERR_FILE_CANT_OPEN);
	tmp.write("empty.xml", "");
	EXPECT_EQ(parser->open(tmp.str("empty.xml")), ERR_FILE_CORRUPT);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({
	                                   "Condition ' p_buffer.size()==0 ' is true. returned: ERR_INVALID_DATA",
	                                   "Condition ' err!=OK ' is true. returned: err",
	                                   "Condition ' length<1 ' is true. returned: ERR_FILE_CORRUPT",
	                           }));
	capture.clear();

	tmp.write("doc.xml", "<a>b</a>");
	ASSERT_EQ(parser->open(tmp.str("doc.xml")), OK);
	ASSERT_EQ(parser->read(), OK);
	// Opening another document keeps the node until the next read.
	ASSERT_EQ(parser->open_buffer(bytes_of("<x/>")), OK);
	EXPECT_EQ(describe(parser.ptr()), "ELEMENT 0 a");
	ASSERT_EQ(parser->read(), OK);
	EXPECT_EQ(describe(parser.ptr()), "ELEMENT 0 x /");
	// A failed open keeps the document; an empty file leaves nothing to read.
	ASSERT_EQ(parser->open_buffer(bytes_of("<x/><y/>")), OK);
	EXPECT_EQ(parser->open(tmp.str("missing.xml")), ERR_FILE_CANT_OPEN);
	ASSERT_EQ(parser->read(), OK);
	EXPECT_EQ(parser->open(tmp.str("empty.xml")), ERR_FILE_CORRUPT);
	EXPECT_EQ(parser->read(), ERR_FILE_EOF);
	capture.clear();
	EXPECT_EQ(parser->seek(0), ERR_FILE_EOF);
	EXPECT_EQ(capture.count(), 1u);
	parser->close();
	EXPECT_EQ(parser->read(), ERR_FILE_EOF);
}

// A file of 2 GiB is refused before anything is read (the file is sparse).
TEST(XMLParser, DocumentsOfTwoGibibytesAreRefused) {
	TempFolder tmp;
	const std::string path = tmp.at("huge.xml");
	int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
	ASSERT_GE(fd, 0);
	ASSERT_EQ(ftruncate(fd, off_t(1) << 31), 0);
	::close(fd);
	Ref<XMLParser> parser = memnew(XMLParser);
	ASSERT_EQ(parser->open_buffer(bytes_of("<kept/>")), OK);
	ReportCapture capture;
	EXPECT_NE(parser->open(String::utf8(path.c_str())), OK);
	EXPECT_EQ(capture.count(), 1u);
	ASSERT_EQ(parser->read(), OK); // what was held before stays
	EXPECT_EQ(describe(parser.ptr()), "ELEMENT 0 kept /");
}

/* The peer: expat's events as our nodes, one line per node, "TYPE offset
 * hex(name)" plus " hex(attribute) hex(value)" pairs and " /" for an empty
 * element. Character data runs are joined (expat splits them at line feeds
 * and entities) and take the offset of their first part; the content of a
 * CDATA section is that node's name; the end event of an empty element is
 * dropped; whitespace-only text of at most two bytes is dropped, as the
 * parser does. */
const char *expat_peer = R"PY(
import sys, xml.parsers.expat as expat

def h(b):
    return b.encode().hex() if isinstance(b, str) else b.hex()

def nodes(data):
    out = []
    text = None
    in_cdata = [False]
    skip_end = [False]
    p = expat.ParserCreate()
    p.ordered_attributes = True

    def flush():
        nonlocal text
        if text is not None:
            raw, start = text
            if not (len(raw.encode()) <= 2 and raw.strip(" \t\n\r") == ""):
                out.append("TEXT %d %s" % (start, h(raw)))
            text = None

    def start(name, attrs):
        flush()
        i = p.CurrentByteIndex
        end = data.index(b">", i)
        line = "ELEMENT %d %s" % (i, h(name))
        for k in range(0, len(attrs), 2):
            line += " %s %s" % (h(attrs[k]), h(attrs[k + 1]))
        if data[end - 1:end] == b"/":
            line += " /"
            skip_end[0] = True
        out.append(line)

    def end(name):
        flush()
        if skip_end[0]:
            skip_end[0] = False
            return
        out.append("END %d %s" % (p.CurrentByteIndex, h(name)))

    def chars(d):
        nonlocal text
        if in_cdata[0]:
            out[-1] += d.encode().hex()
            return
        if text is None:
            text = (d, p.CurrentByteIndex)
        else:
            text = (text[0] + d, text[1])

    def cdata_start():
        flush()
        out.append("CDATA %d " % p.CurrentByteIndex)
        in_cdata[0] = True

    def cdata_end():
        in_cdata[0] = False

    def comment(d):
        flush()
        out.append("COMMENT %d %s" % (p.CurrentByteIndex, h(d)))

    def pi(target, d):
        flush()
        out.append("UNKNOWN %d %s" % (p.CurrentByteIndex, h("?" + target + (" " + d if d else "") + "?")))

    def decl(version, encoding, standalone):
        i = p.CurrentByteIndex
        out.append("UNKNOWN %d %s" % (i, h(data[i + 1:data.index(b">", i)])))

    p.StartElementHandler = start
    p.EndElementHandler = end
    p.CharacterDataHandler = chars
    p.StartCdataSectionHandler = cdata_start
    p.EndCdataSectionHandler = cdata_end
    p.CommentHandler = comment
    p.ProcessingInstructionHandler = pi
    p.XmlDeclHandler = decl
    p.Parse(data, True)
    flush()
    return out

for path in sys.argv[1:]:
    print("file " + path)
    with open(path, "rb") as f:
        for line in nodes(f.read()):
            print(line)
)PY";

/* The parser's nodes in the peer's line form. */
std::vector<std::string> peer_lines(const std::string &p_document) {
	static const char *types[] = { "NONE", "ELEMENT", "END", "TEXT", "COMMENT", "CDATA", "UNKNOWN" };
	Ref<XMLParser> parser = memnew(XMLParser);
	EXPECT_EQ(parser->open_buffer(bytes_of(p_document)), OK);
	std::vector<std::string> lines;
	while (parser->read() == OK) {
		XMLParser::NodeType type = parser->get_node_type();
		// Where the parser dropped a short whitespace text, the node has that
		// text's offset; expat names the "<".
		uint64_t offset = parser->get_node_offset();
		while (type != XMLParser::NODE_TEXT && p_document[offset] != '<')
			offset++;
		std::string line = std::string(types[type]) + " " + std::to_string(offset) + " ";
		line += hex_of(narrow(type == XMLParser::NODE_TEXT ? parser->get_node_data() : parser->get_node_name()));
		if (type == XMLParser::NODE_ELEMENT) {
			for (int i = 0; i < parser->get_attribute_count(); i++)
				line += " " + hex_of(narrow(parser->get_attribute_name(i))) + " " + hex_of(narrow(parser->get_attribute_value(i)));
			if (parser->is_empty())
				line += " /";
		}
		lines.push_back(line);
	}
	return lines;
}

/* The output and errors of a command, then "exit N". */
std::string run(const std::vector<std::string> &p_argv) {
	const PeerResult r = run_peer_merged(p_argv);
	return r.out + "exit " + std::to_string(r.exit_code) + "\n";
}

TEST(XMLParser, WellFormedDocumentsReadAsExpatReadsThem) {
	const char *documents[] = {
		"<a>b</a>",
		"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <item id=\"1\" name='first'>text</item>\n  <item id=\"2\"/>\n</root>",
		"<doc><!-- a comment --><p class=\"x\">one &amp; two &lt;three&gt; &quot;four&quot; &apos;five&apos;</p></doc>",
		"<doc><![CDATA[<not> & a tag]]><e a=\"&lt;&amp;&gt;\"/></doc>",
		"<?xml version=\"1.0\"?>\n<?style href=\"s.css\"?>\n<d><?pi some data?><e/></d>",
		"<ünï côdé=\"värde\">日本語のテキスト<ß/>ende</ünï>",
		"<scene>\n\t<node name=\"a\" type=\"Spatial\">\n\t\t<int name=\"x\">3</int>\n\t\t<real name=\"y\">2.5</real>\n\t</node>\n\t<node name=\"b\"/>\n</scene>",
		"<a>line one\nline two\n  indented</a>",
		"<a><b><c><d>deep</d></c></b></a>",
		"<a x = \"1\"\n   y='2'\n/>",
	};
	TempFolder tmp;
	std::vector<std::string> argv = { "/usr/bin/python3", tmp.at("peer.py") };
	for (size_t i = 0; i < sizeof(documents) / sizeof(documents[0]); i++) {
		tmp.write("doc" + std::to_string(i) + ".xml", documents[i]);
		argv.push_back(tmp.at("doc" + std::to_string(i) + ".xml"));
	}
	tmp.write("peer.py", expat_peer);
	std::string peer = run(argv);
	ASSERT_NE(peer.find("exit 0\n"), std::string::npos) << peer;

	for (size_t i = 0; i < sizeof(documents) / sizeof(documents[0]); i++) {
		SCOPED_TRACE(documents[i]);
		std::string marker = "file " + tmp.at("doc" + std::to_string(i) + ".xml") + "\n";
		size_t start = peer.find(marker);
		ASSERT_NE(start, std::string::npos);
		start += marker.size();
		size_t end = std::min(peer.find("file ", start), peer.find("exit ", start));
		std::vector<std::string> expected;
		for (size_t p = start; p < end;) {
			size_t nl = peer.find('\n', p);
			expected.push_back(peer.substr(p, nl - p));
			p = nl + 1;
		}
		EXPECT_FALSE(expected.empty());
		EXPECT_EQ(peer_lines(documents[i]), expected);
	}
}

} // namespace
