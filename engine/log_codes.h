// The codes of the log's records: every number a record carries is named
// here once, with the severities it is logged at and what it reports. A
// number that two subsystems have always used for different things has a
// name for each (2, 3, 104, 105, 1000, 1001, 1002). The documents name codes
// in their text ("error 21"); tests/log_codes.test.sh checks each against
// this file and that no log call passes a bare number.
//
// One line per code, in this form (the test reads it):
//   constexpr int kNameCode = number;  // severities: meaning
#pragma once

// clang-format off
// --- files, pages and downloads (engine, engine object) ----------------------------
constexpr int kFileNotAccessibleCode = 1;  // error: a file, page or URL that cannot be read, downloaded or written, or a refused path
constexpr int kBadArgumentCode = 2;  // error: a page's argument of no usable form (HTTPGet's URL, a cache expiry)

// --- the Flash importer (media/) ----------------------------------------------------
constexpr int kFlashShapeUnreadCode = 2;  // error: a shape of an imported movie that cannot be read
constexpr int kFlashMorphShapeUnreadCode = 3;  // error: a morph shape of an imported movie that cannot be read
constexpr int kFlashContentUnreadCode = 4;  // error, warning: a text, a font's glyphs or a tag of an imported movie that cannot be read or renumbered (left out)
constexpr int kFlashJpegTablesUnreadCode = 5;  // error: embedded JPEG tables that cannot be read
constexpr int kFlashJpegTablesUnsupportedCode = 6;  // error: embedded JPEG tables of a kind not read
constexpr int kFlashJpegUnreadCode = 7;  // error: an embedded JPEG that cannot be read
constexpr int kFlashJpegUnsupportedCode = 8;  // error: an embedded JPEG of a kind not read
constexpr int kFlashZlibUnsupportedCode = 9;  // error: embedded lossless bitmap data of a kind not read
constexpr int kFlashFontMissingCode = 12;  // error: an imported text whose font is missing or cannot be loaded
constexpr int kFlashSourceUnopenedCode = 13;  // error: a Flash movie in memory that cannot be opened
constexpr int kFlashFileUnopenedCode = 14;  // error: a Flash file that cannot be opened
constexpr int kFlashFileBrokenCode = 15;  // error: a Flash file whose header cannot be read, or that ends without an End tag

// --- fonts (movie/, markup/, the importer) ---------------------------------------------
constexpr int kTextFontErrorCode = 10;  // error, warning: a font that cannot be created, or an imported font without its font information
constexpr int kTextFontWarningCode = 11;  // warning: a font not found, another used in its place

// --- the Flash writer (swf/) --------------------------------------------------------
constexpr int kSwfWriterLogCode = 3;  // error, warning, information: a record the writer had to leave out or change, a definition that failed, how it compressed

// --- documents and the files elements name (markup/) -----------------------------------
constexpr int kAlreadyIncludedCode = 16;  // error: a document included again inside itself
constexpr int kUnknownMediaTypeCode = 17;  // error: a document or video of no media type that is read
constexpr int kMediaNotOpenedCode = 18;  // error: a document that cannot be opened (nested too deep, no input, from memory)
constexpr int kSourceNotAccessibleCode = 19;  // error: a file an element names that cannot be resolved or read
constexpr int kSourceNotOpenedCode = 20;  // error, warning: a file an element names that cannot be opened, or that holds nothing of its kind
constexpr int kImageCode = 21;  // error, warning, information: an image (or a video's frames) not read, too large, shown in part, or encoded otherwise than asked

// --- the script compiler (script/) ----------------------------------------------------
constexpr int kIncludeLoopCode = 24;  // error: a script's #include that includes itself
constexpr int kUnterminatedStringCode = 25;  // error: a script string never terminated
constexpr int kIncludeNotAccessibleCode = 26;  // error: a script's #include file that cannot be resolved, or that a request value names
constexpr int kIncludeNotReadCode = 27;  // error: a script's #include file that cannot be read
constexpr int kUnterminatedCommentCode = 28;  // error: a script comment never terminated
constexpr int kCompileMessageCode = 29;  // error, warning: a message of the script compiler ("Line %u: ...")

// --- elements and their attributes (markup/) --------------------------------------------
constexpr int kUnknownTagCode = 30;  // warning: an element no handler knows
constexpr int kPaletteMissingCode = 31;  // warning: a shape's palette that is not defined
constexpr int kShapeMoveNoPosCode = 32;  // warning: a shape's <Move> without pos
constexpr int kShapeLineNoPathCode = 33;  // warning: a <Line> without path
constexpr int kCurveOrderCode = 34;  // warning: a <Curve> order that is neither right nor clockwise
constexpr int kCurveNoPathCode = 35;  // warning: a <Curve> without path
constexpr int kCircleNoRadiusCode = 36;  // warning: a <Circle> or <Ellipse> without its radius or size
constexpr int kCircleZeroRadiusCode = 37;  // warning: a <Circle> or <Ellipse> of radius or size 0
constexpr int kArcNoRadiusCode = 38;  // warning: an <Arc>, <ArcTo> or <Slice> without radius or size
constexpr int kArcZeroRadiusCode = 39;  // warning: an <Arc>, <ArcTo> or <Slice> of radius or size 0
constexpr int kArcNoStartAngleCode = 40;  // warning: an <Arc>, <ArcTo> or <Slice> without startAngle
constexpr int kArcNoEndAngleCode = 41;  // warning: an <Arc>, <ArcTo> or <Slice> without endAngle
constexpr int kRectexNoPosCode = 42;  // warning: a <Rectex> without pos
constexpr int kGradientNoControlCode = 43;  // warning: a <FillGradient> without control
constexpr int kGradientColorCode = 44;  // warning: a colour of a <FillGradient>'s control that cannot be read
constexpr int kGradientControlCode = 45;  // warning: a <FillGradient>'s control of no usable form
constexpr int kFontNoFaceCode = 46;  // error: a <Font> without font
constexpr int kFontGlyphCodeCode = 47;  // error: a <Font> glyph without its character, or of one out of range
constexpr int kFontGlyphShapeCode = 48;  // error: a <Font> glyph whose shape cannot be read
constexpr int kVideoFrameLimitCode = 51;  // warning: a video past the frames that are encoded
constexpr int kVideoMemoryModeCode = 52;  // warning: memory-optimised video encoding asked inside a clip
constexpr int kIfNoTestCode = 53;  // warning: an <If> without test, def, empty or notEmpty
constexpr int kIfExpressionCode = 54;  // warning: an <If> expression that cannot be parsed
constexpr int kEndIfMismatchCode = 55;  // warning: a </If> without its <If>
constexpr int kElseMismatchCode = 56;  // warning: an <Else> without its <If>
constexpr int kQuitInButtonCode = 57;  // warning: a <Quit> inside a button
constexpr int kVarContentCode = 58;  // error: a <Var> whose content cannot be read
constexpr int kVarStringCode = 59;  // error: variables of a <Var> that cannot be read from its text
constexpr int kXmlDataSetNoNameCode = 60;  // error: an <XMLDataSet> without dataset
constexpr int kXmlDataSetNoRowTagCode = 61;  // error: an <XMLDataSet> without rowtag
constexpr int kXmlDataSetContentCode = 62;  // error: an <XMLDataSet> whose XML cannot be read
constexpr int kDataSetContentCode = 63;  // error: a <DataSet> whose content cannot be read
constexpr int kDataSetNoNameCode = 64;  // error: a <DataSet> without dataset

// --- generators (markup/) -------------------------------------------------------------
constexpr int kAutoMediaNoDataSetCode = 65;  // error: an <AutoMedia> or <AutoImage> without dataset
constexpr int kAutoMediaDataSetCode = 66;  // error: a generator's data set not found, or cut at the rows read
constexpr int kAutoMediaSkippedCode = 67;  // error: a generator's row or column skipped (no plain name, no tag, a tag not generated)
constexpr int kAutoImageNoSourceCode = 68;  // error: an <AutoImage> row that names no character, image or clip
constexpr int kChartNoTypeCode = 69;  // warning: a <Chart> without type (column is used)
constexpr int kChartTypeMissingCode = 70;  // error: a <Chart> type without its folder
constexpr int kChartNoDataSetCode = 71;  // error: a <Chart> without dataset
constexpr int kChartDataSetCode = 72;  // error: a <Chart>'s data set not found, or cut at the rows read
constexpr int kChartNoValueColumnCode = 73;  // error: a <Chart> without valuecolumn
constexpr int kChartUnknownColumnCode = 74;  // error: a <Chart>'s valuecolumn or labelcolumn that is no column
constexpr int kChartNoLabelColumnCode = 75;  // error: a <Chart> without labelcolumn
constexpr int kChartRangeCode = 76;  // error: a <Chart> whose ymin is not below ymax
constexpr int kChartColorColumnCode = 77;  // warning: a <Chart>'s colorcolumn that is no column
constexpr int kChartTooltipColumnCode = 78;  // warning: a <Chart>'s tooltipcolumn that is no column
constexpr int kChartUrlColumnCode = 79;  // warning: a <Chart>'s urlcolumn that is no column
constexpr int kChartSettingCode = 80;  // warning: a <Chart>'s ymarks or threedangle out of range
constexpr int kChartVariableCode = 81;  // error, warning: a <Chart> variable that cannot be set
constexpr int kChartExpansionCode = 82;  // error: a <Chart> text that cannot be expanded
constexpr int kChartFileMissingCode = 83;  // error: a chart type's definition file not found
constexpr int kChartValueCode = 84;  // warning: a <Chart> cell that cannot be read (no bar)

// --- structure, clips, buttons and includes (markup/) ----------------------------------------
constexpr int kMediaInButtonCode = 85;  // error: a <Media> inside a button
constexpr int kEndMediaInButtonCode = 86;  // warning: a </Media> inside a button
constexpr int kEndFrameInButtonCode = 87;  // warning: a </Frame> inside a button
constexpr int kLabelInButtonCode = 88;  // warning: a <Label> inside a button
constexpr int kLabelNoNameCode = 89;  // warning: a <Label> without name
constexpr int kClipInButtonCode = 90;  // error: a <MovieClip> defined inside a button
constexpr int kClipContentCode = 91;  // error: a <MovieClip>'s content that cannot be read
constexpr int kClipNotLoadedCode = 92;  // error: a <MovieClip>'s src that cannot be loaded
constexpr int kIncludeInButtonCode = 93;  // error: an <Include> inside a button
constexpr int kIncludeFailedCode = 94;  // error: an <Include> that cannot be done
constexpr int kButtonInButtonCode = 95;  // warning: a <Button> inside a button
constexpr int kEndButtonMisplacedCode = 96;  // warning: a </Button> while no button is defined
constexpr int kStateMisplacedCode = 97;  // warning: a <State> outside a <Button>
constexpr int kEndStateMisplacedCode = 98;  // warning: a </State> outside a <Button>

// --- video and sound (markup/, media/) ----------------------------------------------------
constexpr int kVideoInButtonCode = 99;  // error: a <Video> inside a button
constexpr int kVideoNoSrcCode = 100;  // error: a <Video> without src
constexpr int kVideoNoAudioCode = 101;  // warning: a video without a sound track that can be read
constexpr int kAudioBrokenCode = 102;  // error: a sound whose data is broken
constexpr int kAudioUnknownFormatCode = 103;  // error: a sound of a format not read
constexpr int kAudioStreamCutCode = 104;  // warning: a sound stream cut at the frames a timeline holds
constexpr int kVideoRawAudioCode = 104;  // warning: a video's sound that cannot be written raw
constexpr int kAudioEmptyCode = 105;  // error: a sound file that gives no samples
constexpr int kVideoAdpcmAudioCode = 105;  // warning: a video's sound that cannot be written as ADPCM
constexpr int kVideoMp3AudioCode = 106;  // warning: a video's sound that cannot be written as MP3
constexpr int kAudioStreamLiteCode = 108;  // warning: a stream sound asked for a Flash Lite movie (an event sound is made)
constexpr int kAudioRawCode = 109;  // warning: a sound that cannot be written raw
constexpr int kAudioAdpcmCode = 110;  // warning: a sound that cannot be written as ADPCM
constexpr int kAudioMp3Code = 111;  // warning: a sound that cannot be written as MP3
constexpr int kAudioStreamInButtonCode = 112;  // warning: a stream sound inside a button
constexpr int kFlashVideoRefusedCode = 149;  // error: a Flash video given to <Video>

// --- placement, depths, masks, texts and scripts (markup/) ------------------------------------
constexpr int kEndOriginMismatchCode = 113;  // warning: a </Origin> without its <Origin>
constexpr int kComponentMappedCode = 114;  // information: a component name taken as an id
constexpr int kUnknownComponentCode = 115;  // error: a component that is not known
constexpr int kNoIdCode = 116;  // error: a placement or sound without id
constexpr int kUnknownIdCode = 117;  // error: an id that names no character, or a clip placed inside itself
constexpr int kClipInHitStateCode = 118;  // warning: a clip placed in a button's hit state
constexpr int kRatioInButtonCode = 119;  // warning: a ratio inside a <Button>
constexpr int kBackgroundNotAllowedCode = 120;  // error: a background on an element that cannot have one
constexpr int kParamMappedCode = 121;  // information: a component parameter name taken as a variable
constexpr int kParamInsertedCode = 122;  // information: a missing component parameter set to its default
constexpr int kPlaceScriptCode = 123;  // error: a <Place>'s script or parameters that cannot be compiled
constexpr int kUseInButtonCode = 124;  // error: a <Use> inside a button
constexpr int kUseNoIdCode = 125;  // error: a <Use> without id or component
constexpr int kMoveInButtonCode = 126;  // error: a <Move> inside a button
constexpr int kUnknownDepthCode = 127;  // error: a depth that names no placement
constexpr int kNoDepthCode = 128;  // error: a <Move> or <Remove> without depth
constexpr int kRemoveInButtonCode = 129;  // error: a <Remove> inside a button
constexpr int kBaseDepthNumberCode = 130;  // error: a <BaseDepth> depth that is no number
constexpr int kBaseDepthMissingCode = 131;  // error: a <BaseDepth> without depth
constexpr int kEndBaseDepthMismatchCode = 132;  // warning: a </BaseDepth> without its <BaseDepth>
constexpr int kEndMaskMismatchCode = 133;  // error: a </Mask> without its <Mask>
constexpr int kNoSrcCode = 134;  // error: an <Image> without src
constexpr int kTextBlockCode = 135;  // error: a text block that cannot be made
constexpr int kParamNameCode = 136;  // warning, error: a <Param> without name, or one a request value names
constexpr int kScriptCompileCode = 137;  // error: a <Script> or published text that cannot be compiled
constexpr int kByteCodeCode = 138;  // error: <Script type="bytecode"> text that cannot be read, or that a request value gives
constexpr int kInjectDataSetCode = 139;  // error: an <InjectData> without dataset, or one that is no data set name
constexpr int kInjectInstanceCode = 140;  // error: an <InjectData> without instance, or one that is no clip path
constexpr int kInjectVariableCode = 141;  // error: an <InjectData> variable that cannot be set
constexpr int kInjectExpansionCode = 142;  // error: an <InjectData> text that cannot be expanded
constexpr int kInjectIdCode = 143;  // warning: an <InjectData> id not found or not computed
constexpr int kInjectDefaultScriptCode = 144;  // information: an <InjectData> with the default script
constexpr int kPublishVarNameCode = 145;  // error: a <PublishVar> without name, or with an array name that is not valid
constexpr int kPublishDataSetNameCode = 146;  // error: a <PublishDataSet> without dataset, or with an array name that is not valid
constexpr int kPublishDataSetMissingCode = 147;  // error: a <PublishDataSet>'s data set not found
constexpr int kIEConflictCode = 148;  // error: a movie asked of Internet Explorer for another family than it forces

// --- bounds of the log, of what a template holds, and of the time (engine) -----------------------
constexpr int kLogOverflowCode = 200;  // error, warning, information: the records past the log's bound, summed up
constexpr int kDepthLimitCode = 201;  // warning: a placement past the last depth
constexpr int kFrameLimitCode = 202;  // warning: more frames than a timeline holds
constexpr int kStageSizeCode = 203;  // warning: a stage side or frame rate of no usable value
constexpr int kNotRegularFileCode = 204;  // error: a file that is no regular file
constexpr int kFileTooLargeCode = 205;  // error: a file larger than system.maxfilesize
constexpr int kTagTextLimitCode = 206;  // error: a tag holding more than system.maxtagtext
constexpr int kUnclosedElementCode = 207;  // warning: an element never closed (<Text>, <Shape>, ...)
constexpr int kFlashTagLimitCode = 208;  // error: a Flash file holding more tags than system.maxflashtags
constexpr int kOrphanRowsCode = 209;  // warning: data-set rows that met no open data set
constexpr int kBadValueCode = 210;  // warning: an attribute value of no form the tag reads, or an attribute it does not read
constexpr int kTextCutCode = 211;  // warning: a '<' that starts no tag cuts a <Text>
constexpr int kMisplacedTagCode = 212;  // warning: a known element where it does nothing
constexpr int kFileChangedCode = 213;  // error: not the file its host checked (EnvStoreClass::ExpectFile)
constexpr int kMissingGlyphsCode = 214;  // warning: characters of a text that its font lacks
constexpr int kUnstorableNameCode = 215;  // warning: <Var> lines and data-set values whose variable name cannot be one, left out
constexpr int kUnfollowedEncodingCode = 221;  // warning: an XML declaration's encoding that is not read
constexpr int kTimeLimitCode = 230;  // error: the page's work stopped past its time limit, or by its host

// --- writes beside the answers (engine) ------------------------------------------------------
constexpr int kCacheStoreFailedCode = 240;  // warning: movies are not stored
constexpr int kCacheStoreAgainCode = 241;  // warning: they are again, after so many failed
constexpr int kLogBlocksLostCode = 242;  // warning: earlier blocks of the log file were lost

// --- memory, inputs and the dictionary -------------------------------------------------------
constexpr int kOutOfMemoryCode = 1000;  // error: out of memory (the message names the site: engine/out_of_memory.h)
constexpr int kAutoMediaParseCode = 1000;  // error: the markup an <AutoMedia> generated that cannot be parsed
constexpr int kMediaInputCreateCode = 1001;  // error: a markup input that cannot be created
constexpr int kDictionaryIdsExhaustedCode = 1001;  // error: no character id left
constexpr int kRootNotClipCode = 1002;  // error: a document's target that is no clip
constexpr int kDictionaryCycleCode = 1002;  // warning: a reference cycle of characters, cut
constexpr int kMediaInputResetCode = 1003;  // error: a markup input that cannot be reset for a document
constexpr int kGeneratedMarkupCode = 1004;  // error: the markup a <Chart> or <InjectData> generated that cannot be parsed
// clang-format on
