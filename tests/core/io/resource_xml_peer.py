#!/usr/bin/env python3
"""Reads an XML resource file with xml.dom.minidom and prints, as one JSON
object, every element in document order: its tag, its decoded attributes and
its decoded text. The XML resource tests compare these with what was saved."""
import json
import sys
import xml.dom.minidom


def main():
    doc = xml.dom.minidom.parse(sys.argv[1])
    out = []

    def walk(node):
        for child in node.childNodes:
            if child.nodeType != child.ELEMENT_NODE:
                continue
            text = "".join(t.data for t in child.childNodes if t.nodeType == t.TEXT_NODE)
            out.append({"tag": child.tagName, "attrs": dict(child.attributes.items()), "text": text})
            walk(child)

    walk(doc)
    print(json.dumps({"elements": out}, ensure_ascii=True))


if __name__ == "__main__":
    main()
