// Morph shape character: a start and an end drawing that the player
// interpolates by a placement's ratio.
#pragma once

#include <cstdio>

#include "movie/shape.h"

class MorphShapeClass : public BoundedObjectClass {
public:
    MorphShapeClass();
    ~MorphShapeClass() override;

    void Reset();  // resets both shapes
    // Frees the export name, then Reset.
    void Clear() override
    {
        BoundedObjectClass::Clear();
        Reset();
    }

    // The start shape's bounds grown by the end shape's corners (an empty
    // end shape adds nothing); stored as the morph's bounds.
    Rect* GetBounds() override;
    // Both shapes have empty bounds.
    int IsEmpty();
    // Both shapes have bounds of zero width or zero height.
    int IsDegenerate();

    // {3, chain(start CRC, start count, end CRC, end count),
    //  chain(end CRC, end count)}; returns 1.
    int ComputeKey() override;
    // The start shape's ids (its bitmap fills).
    int CollectIds(MFileClass* idList) override;
    void Dump(FILE* stream, int level) override;

    ShapeClass startShape;
    ShapeClass endShape;
};
