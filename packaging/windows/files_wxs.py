#!/usr/bin/env python3
"""Writes the installer's file list: every file under FOLDER as a component
of its own in the folder it has there, so that uninstalling removes it.

    files_wxs.py FOLDER [LEFT_OUT...] > files.wxs

The parts of FOLDER named after it are left out.
"""
import hashlib
import os
import sys
from xml.sax.saxutils import quoteattr


def ident(kind, path):
    return kind + hashlib.sha1(path.encode()).hexdigest()[:24].upper()


def main():
    root = sys.argv[1]
    left_out = set(sys.argv[2:])
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
           '  <Fragment>', '    <DirectoryRef Id="INSTALLDIR">']
    components = []

    def walk(folder, relative, depth):
        pad = "  " * depth
        entries = sorted(e for e in os.listdir(folder) if (relative + "/" + e if relative else e) not in left_out)
        for name in entries:
            path = os.path.join(folder, name)
            rel = relative + "/" + name if relative else name
            if os.path.isfile(path):
                cid = ident("cmp", rel)
                components.append(cid)
                out.append('%s<Component Id="%s" Guid="*" Win64="yes">' % (pad, cid))
                out.append('%s  <File Id="%s" Name=%s KeyPath="yes" Source=%s/>' %
                           (pad, ident("fil", rel), quoteattr(name), quoteattr("$(var.SourceDir)/" + rel)))
                out.append('%s</Component>' % pad)
        for name in entries:
            path = os.path.join(folder, name)
            rel = relative + "/" + name if relative else name
            if os.path.isdir(path):
                out.append('%s<Directory Id="%s" Name=%s>' % (pad, ident("dir", rel), quoteattr(name)))
                walk(path, rel, depth + 1)
                out.append('%s</Directory>' % pad)

    walk(root, "", 3)
    out += ['    </DirectoryRef>', '    <ComponentGroup Id="ProgramFiles">']
    out += ['      <ComponentRef Id="%s"/>' % c for c in components]
    out += ['    </ComponentGroup>', '  </Fragment>', '</Wix>']
    sys.stdout.write("\n".join(out) + "\n")


main()
