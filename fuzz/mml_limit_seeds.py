#!/usr/bin/env python3
"""Writes the seeds of the whole-template fuzz target that reach the limits:
deep nesting, counts past what a session logs, placements at the last depth,
many frames, unclosed elements and a tag text over a lowered limit. Each stays
under the target's 16 KiB. Clips nest only a few levels: clips at the nesting
limit take one to ten seconds an input, and the fuzzer's corpus fills with
their variants (the limit itself is
tested in tests/markup/nesting_depth_test.cpp). Run from anywhere: python3 fuzz/mml_limit_seeds.py"""
import os

CLIP_DEPTH = 8
STAGE = '<Media width="100" height="100"/>\n'
SEEDS = {
    'limit_nested_clips.mml': STAGE + '<MovieClip>' * CLIP_DEPTH,
    'limit_nested_closed_clips.mml': STAGE + '<MovieClip>' * CLIP_DEPTH + '<Shape><Rect size="1,1"/></Shape>'
    + '</MovieClip>' * CLIP_DEPTH,
    'limit_nested_unknown.mml': STAGE + '<a>' * 100,
    'limit_last_depth.mml': STAGE + '<Shape id="s" flags="define"><Rect size="2,2"/></Shape>\n'
    '<BaseDepth depth="64998"/>' + '<Place id="s"/>' * 4
    + '<Place id="s" depth="65001"/><Move depth="70000"/><Remove depth="3000000000"/>',
    'limit_frames.mml': STAGE + '<MovieClip>' + '</Frame>' * 200 + '</MovieClip>' + '</Frame>' * 200,
    'limit_unclosed.mml': STAGE + '<Text>' * 60 + '<TextField>' * 60 + '<Script>' * 60,
    'limit_tag_text.mml': '<Var>system.maxtagtext=16</Var>\n' + STAGE
    + '<Text>' + 'x' * 40 + '</Text><Script>x = 1; y = 2; z = 3;</Script>',
    'limit_stage.mml': '<Media width="-100" height="-2147483649"/><Media size="-1,-1"/>',
}

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'mml_parser')
for name, text in SEEDS.items():
    assert len(text) < 16384, name
    with open(os.path.join(folder, name), 'w') as out:
        out.write(text)
