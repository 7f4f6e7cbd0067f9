// Rasterising the faces of the FaceTable into the HeightGrid: every cell is
// sampled at its centre and keeps the largest positive height of the faces
// above it, and is marked covered when its centre lies on any face.
#pragma once

#include "core/status.h"

// Verdict of the last sampleFaceHeight call: 0 on the face, -1 outside.
extern int outsideFlag;

// Puts slots 0 to 2 of face `face` of app.faces into ascending X order
// (corners of equal X in descending order of their former slot) and copies
// the new slot 2 into slot 3. Returns kOk, or kRejected (nothing moved) for a face
// outside the table.
Status orderFaceVertices(int face);

// Height of face `face` at (x, y); sets outsideFlag. The face must be
// ordered and xA < x < xC. The result means nothing when outsideFlag is -1
// (also the verdict for a face outside the table).
double sampleFaceHeight(double x, double y, int face);

// Clears the grid and its coverage, orders every face, then samples faces 0
// to count - 1 into app.grid, showing progress captions through setCaption.
// Needs app.gridSide = app.gridMultiplier x 256 + 1, a grid of that side
// and a cellSize that is a finite number above 0. Returns the number of faces
// processed (count, or 0 when count <= 0), or -1 when those needs are not
// met or count passes the FaceTable's capacity: nothing is then touched.
int rasterizeFaces(int count);
