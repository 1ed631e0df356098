/*
 * Reads each .h and .cpp file under src as text and checks it with regular expressions, without
 * compiling or running it. initTestCase loads the files once into m_sources, after blank() has
 * wiped comments and, in one of the two views, literals. The rule tests then search those views,
 * and reportNone turns the places found into one failure. The same search helpers also run on
 * small planted sources, which shows that the rules themselves work. All of it rests on blanking
 * that keeps length and newlines, so an offset found in either view gives the right line.
 */
#include "AppLanguage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// The rules the sources keep, read from the files themselves: one doorway for
// child processes, layers that point one way, questions that never wait, and
// texts translated before they are filled. Each failure names file:line.
class StructureTest : public QObject
{
    Q_OBJECT

    struct Source {
        // Rules compare this path by prefix, so it must stay relative and use forward slashes.
        QString path;      // relative to the project, e.g. "src/engine/ADBEngine.cpp"
        // The view for rules about code: a word inside a message or a comment should not count as
        // a call.
        QString code;      // comments and the contents of string literals blanked out
        QString literals;  // comments blanked out, string literals kept
    };

    // Filled and sorted once in initTestCase. sourcesUnder() hands out pointers into this list, so
    // it must not change while a test holds them.
    QList<Source> m_sources;

    // Shared by the real rule and the planted sources, so the pattern that is proved is the one in
    // use. It can read a quoted header name only because blank() leaves those names in place.
    static constexpr auto backupReachesModel = "#\\s*include\\s*[<\"]AppModel\\.h[>\"]";

    // Whether the text from the start of the line to `at` is "#include".
    static bool includeLine(const QString &text, qsizetype at)
    {
        // Anchored at both ends: a quote counts as the start of a header name only when nothing
        // but the directive stands before it on its line.
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*$"));
        // On the first line no newline is found, and -1 + 1 gives 0, the start of the text. For
        // #include "a.h" the quote is at 9 and the slice tested is the nine characters before it.
        const qsizetype start = text.lastIndexOf(u'\n', at - 1) + 1;
        return include.match(QStringView(text).mid(start, at - start)).hasMatch();
    }

    // Blanks comments (and, unless `keepStrings`, the insides of string and
    // character literals, but never an included header's name) with spaces, so
    // line and column numbers stay put.
    static QString blank(const QString &text, bool keepStrings)
    {
        // Decisions are read from `text` and blanks are written to `out`, so what is already wiped
        // cannot change the state. Both keep the same length.
        QString out = text;
        enum { Code, Line, Block, String, Char, Raw } state = Code;
        // The characters that close the raw string being read, set when it opens.
        QString rawEnd;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
            const auto clear = [&](qsizetype at) {
                // Newlines survive even inside comments and raw strings, because lineOf() counts
                // them.
                if (out.at(at) != u'\n')
                    out[at] = u' ';
            };
            switch (state) {
            case Code:
                if (c == u'/' && next == u'/') {
                    state = Line;
                    clear(i);
                } else if (c == u'/' && next == u'*') {
                    state = Block;
                    clear(i);
                    // Steps over the star as well, so that the star of an opening mark followed by
                    // a slash is not taken for the start of the closing mark.
                    clear(++i);
                } else if (c == u'R' && next == u'"' && (i == 0 || !text.at(i - 1).isLetterOrNumber())) {
                    // What stands between the quote and the parenthesis is the delimiter: R"x(a)x"
                    // sets rawEnd to )x" and the scan goes on after the opening parenthesis.
                    const qsizetype open = text.indexOf(u'(', i + 2);
                    rawEnd = u')' + text.mid(i + 2, open - i - 2) + u'"';
                    state = Raw;
                    i = open;
                } else if (c == u'"' && includeLine(text, i)) {
                    // A header name, not a string: the rules read it.
                    const qsizetype close = text.indexOf(u'"', i + 1);
                    // Lands on the closing quote, and the loop's own step moves past it. Without a
                    // closing quote the index goes to the end of the text and the scan stops.
                    i = close < 0 ? text.size() : close;
                } else if (c == u'"') {
                    // The quote itself stays: "abc" becomes two quotes with three blanks between
                    // them, so a pattern can still see that a literal stood there.
                    state = String;
                } else if (c == u'\'' && !(i > 0 && text.at(i - 1).isLetterOrNumber())) {
                    state = Char;
                }
                break;
            case Line:
                if (c == u'\n')
                    state = Code;
                else
                    clear(i);
                break;
            case Block:
                clear(i);
                if (c == u'*' && next == u'/') {
                    clear(++i);
                    state = Code;
                }
                break;
            case String:
            case Char:
                if (c == u'\\') {
                    if (!keepStrings) {
                        clear(i);
                        clear(i + 1);
                    }
                    ++i;
                } else if ((state == String && c == u'"') || (state == Char && c == u'\'')) {
                    state = Code;
                } else if (!keepStrings) {
                    clear(i);
                }
                break;
            case Raw:
                // Only the full closing sequence ends a raw string; a lone quote or a backslash
                // means nothing here. The jump stops on its last character, since the loop adds
                // one more.
                if (text.mid(i, rawEnd.size()) == rawEnd) {
                    i += rawEnd.size() - 1;
                    state = Code;
                } else if (!keepStrings) {
                    clear(i);
                }
                break;
            }
        }
        return out;
    }

    static int lineOf(const QString &text, qsizetype offset)
    {
        return int(QStringView(text).left(offset).count(u'\n')) + 1;
    }

    // The line is counted in `code` even for an offset found in `literals`; that works because
    // both views keep every newline at the same place.
    static QString where(const Source &source, qsizetype offset)
    {
        return source.path + QLatin1Char(':') + QString::number(lineOf(source.code, offset));
    }

    // The argument text of the call whose opening parenthesis is at `open`.
    static QString argumentsAt(const QString &code, qsizetype open)
    {
        // The parenthesis at `open` raises the depth to 1 and its partner brings it back to 0. For
        // L(f(a), b) the result is "f(a), b". Callers pass the `code` view, so parentheses within
        // blanked literals do not upset the count.
        int depth = 0;
        for (qsizetype i = open; i < code.size(); ++i) {
            if (code.at(i) == u'(')
                ++depth;
            else if (code.at(i) == u')' && --depth == 0)
                return code.mid(open + 1, i - open - 1);
        }
        // Reached when the parenthesis is never closed: the rest of the text counts as the
        // arguments.
        return code.mid(open + 1);
    }

    // Whether `arguments` holds `+` or `.arg(` outside any nested call.
    static bool builtAtTopLevel(const QString &arguments)
    {
        // Only depth 0 belongs to the call itself. name(a + b) is passed, since its plus lies at
        // depth 1, while a + b is reported, in whichever argument it stands.
        int depth = 0;
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QChar c = arguments.at(i);
            if (c == u'(' || c == u'[' || c == u'{') {
                ++depth;
            } else if (c == u')' || c == u']' || c == u'}') {
                --depth;
            } else if (depth == 0 && c == u'+' && !(i + 1 < arguments.size() && arguments.at(i + 1) == u'+')
                       && (i == 0 || arguments.at(i - 1) != u'+')) {
                // Neither sign of ++ gets here: the first has a plus after it, the second a plus
                // before it.
                return true;
            } else if (depth == 0 && QStringView(arguments).mid(i).startsWith(u".arg(")) {
                // Tested at the dot, before the parenthesis of .arg( raises the depth. For
                // QStringLiteral("").arg(n) the depth is back at 0 by then, so the filled text is
                // found.
                return true;
            }
        }
        return false;
    }

    // `folders` and `except` hold relative paths. An exception may be a full file name or a path
    // without its extension, which then covers the .h and the .cpp together. The pointers stay
    // valid only as long as m_sources is left alone.
    QList<const Source *> sourcesUnder(const QStringList &folders, const QStringList &except = {}) const
    {
        QList<const Source *> found;
        for (const Source &source : m_sources) {
            // The slash is added before comparing so that src/base does not also take in a folder
            // whose name merely begins with "base".
            const bool inside = std::any_of(folders.cbegin(), folders.cend(), [&](const QString &folder) {
                return source.path == folder || source.path.startsWith(folder + QLatin1Char('/'));
            });
            const bool excepted = std::any_of(except.cbegin(), except.cend(), [&](const QString &path) {
                // The added dot does the same for files: src/engine/ProcessRegistry excepts
                // ProcessRegistry.cpp but not ProcessRegistryExtra.cpp.
                return source.path == path || source.path.startsWith(path + QLatin1Char('.'));
            });
            if (inside && !excepted)
                found << &source;
        }
        return found;
    }

    // Searches the `code` view and gives places in the order of the sources, then of their
    // offsets. The planted sources are compared with exact lists, so that order matters.
    static QStringList matches(const QList<const Source *> &sources, const QRegularExpression &pattern)
    {
        QStringList found;
        for (const Source *source : sources) {
            for (auto it = pattern.globalMatch(source->code); it.hasNext();)
                found << where(*source, it.next().capturedStart());
        }
        return found;
    }

    // QVERIFY2 returns from this helper only, not from the test that called it, so each caller
    // makes this its last step. All places are joined into one message, so one run shows every
    // breach.
    static void reportNone(const QStringList &found, const char *rule)
    {
        QVERIFY2(found.isEmpty(), qPrintable(QString::fromLatin1(rule) + QStringLiteral(":\n  ")
                                             + found.join(QStringLiteral("\n  "))));
    }

private Q_SLOTS:
    // Qt Test runs this before the other tests and skips them when it fails, so they can rely on a
    // filled m_sources.
    void initTestCase()
    {
        // The project folder is compiled in by the build, so the test does not depend on the
        // folder it is started from.
        const QDir root(QStringLiteral(NERAV_SOURCE_DIR));
        QDirIterator it(root.filePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QString text = QString::fromUtf8(file.readAll());
            // The same text is blanked twice, once for each view, which is what keeps their
            // offsets equal.
            m_sources.append({root.relativeFilePath(path), blank(text, false), blank(text, true)});
        }
        // A directory walk promises no order; sorting keeps the failure lists the same from run to
        // run.
        std::sort(m_sources.begin(), m_sources.end(),
                  [](const Source &a, const Source &b) { return a.path < b.path; });
        // The rules pass when nothing is found, so a wrong folder or an empty list would make them
        // all pass. This floor turns that into a failure.
        QVERIFY(m_sources.size() > 100);
    }

    // Patterns that may appear only in the named files, or nowhere.
    void confinedPatterns_data()
    {
        // `folders` is where the pattern is searched and `allowed` is what is left out of it. The
        // row's name is printed as the rule when it fails.
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QString>("pattern");
        const QStringList src{QStringLiteral("src")};
        const QStringList registry{QStringLiteral("src/engine/ProcessRegistry")};
        // The lookbehind refuses a word character, a dot, > or : before the name. fork( and
        // ::fork( match, but object.fork(, pointer->fork( and Other::fork( do not.
        QTest::newRow("fork and exec only in the process registry")
            << src << registry
            << "(?<![\\w.>:])(?:::)?(?:fork|vfork|forkpty|execl|execlp|execle|execv|execve|execvp|execvpe|fexecve)\\s*\\(";
        // Looks for the qualified name, as in a call to the base class. A start through an object
        // is left to processesStartedDirectly().
        QTest::newRow("QProcess::start only in the process registry") << src << registry << "QProcess::start\\b";
        // system( counts when bare or written as ::system or std::system, so a member function of
        // that name passes. No file is allowed here, not even the process registry.
        QTest::newRow("no detached or shell-run children")
            << src << QStringList()
            << "\\bstartDetached\\b|QProcess::execute\\b|\\bpopen\\s*\\(|(?:\\bstd::|(?<![\\w:.>])::)system\\s*\\(|(?<![\\w:.>])system\\s*\\(|\\bposix_spawnp?\\s*\\(";
        // These static calls return only once the user has answered, so the caller would be stuck
        // waiting inside them.
        QTest::newRow("no static file dialog getters")
            << src << QStringList()
            << "\\bQFileDialog::get\\w+\\s*\\(|\\bQInputDialog::get\\w+\\s*\\(|\\bQColorDialog::getColor\\s*\\(|\\bQFontDialog::getFont\\s*\\(";
        QTest::newRow("no static message boxes")
            << src << QStringList() << "\\bQMessageBox::(?:question|about|aboutQt|information|warning|critical)\\s*\\(";
        // exec counts only with empty parentheses, which is how an event loop is entered;
        // src/main.cpp may do so for the application itself.
        QTest::newRow("no nested event loops")
            << src << QStringList{QStringLiteral("src/main.cpp")} << "\\bQEventLoop\\b|\\bexec\\s*\\(\\s*\\)";
        // No exception is made, so the process registry too has to learn of a child's progress
        // without blocking.
        QTest::newRow("no waiting on the GUI thread's children")
            << src << QStringList() << "\\bwaitFor(?:Started|Finished|ReadyRead|BytesWritten)\\s*\\(";
        QTest::newRow("the backup run does not reach into the model")
            << QStringList{QStringLiteral("src/backup")} << QStringList() << QString::fromLatin1(backupReachesModel);
    }

    void confinedPatterns()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, allowed);
        QFETCH(QString, pattern);
        const QRegularExpression expression(pattern);
        // An invalid expression matches nothing, which would look like a kept rule, so it has to
        // fail here first.
        QVERIFY2(expression.isValid(), qPrintable(expression.errorString()));
        reportNone(matches(sourcesUnder(folders, allowed), expression), QTest::currentDataTag());
    }

    // Where a process is started other than through the registry: a name
    // declared as a process (or given a new one) in a file or in the other file
    // of its pair (a member declared in the header, started in the .cpp), then
    // started directly.
    static QStringList processesStartedDirectly(const QList<const Source *> &sources)
    {
        // The first group takes a name after the type, as in QProcess *m_child; or
        // unique_ptr<QProcess> p;. The second takes a name that is given a new or made process, as
        // in auto *p = new QProcess(this), where the type does not stand before the name.
        static const QRegularExpression declared(QStringLiteral(
            "\\b(?:QProcess|OwnedProcess)\\s*>?\\s*(?:\\*\\s*)?(?:const\\s+)?(\\w+)\\s*[=;({]"
            "|\\b(\\w+)\\s*(?:=|\\(|\\{)\\s*(?:new\\s+(?:QProcess|OwnedProcess)\\b"
            "|std::make_(?:unique|shared)\\s*<\\s*QProcess\\s*>)"));
        // Tool.h and Tool.cpp share the stem src/model/Tool, so names declared in one are known in
        // the other.
        const auto stem = [](const QString &path) { return path.left(path.lastIndexOf(u'.')); };
        // All names are gathered before any start is looked for: Tool.cpp sorts before Tool.h, so
        // a single pass would reach the start before the member's declaration.
        QHash<QString, QSet<QString>> namesOfPair;
        for (const Source *source : sources) {
            for (auto it = declared.globalMatch(source->code); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                namesOfPair[stem(source->path)].insert(match.captured(1).isEmpty() ? match.captured(2)
                                                                                   : match.captured(1));
            }
        }
        QStringList found;
        for (const Source *source : sources) {
            for (const QString &name : std::as_const(namesOfPair[stem(source->path)])) {
                // The name must be the object on which start is called. In
                // ProcessRegistry::instance().start(p) it is only an argument, so that line
                // passes.
                const QRegularExpression started(QStringLiteral("\\b%1\\s*(?:->|\\.)\\s*start\\s*\\(")
                                                     .arg(QRegularExpression::escape(name)));
                for (auto it = started.globalMatch(source->code); it.hasNext();)
                    found << where(*source, it.next().capturedStart());
            }
        }
        return found;
    }

    // A QProcess is started by the process registry only.
    void processesStartThroughTheRegistry()
    {
        reportNone(processesStartedDirectly(
                       sourcesUnder({QStringLiteral("src")}, {QStringLiteral("src/engine/ProcessRegistry")})),
                   "a QProcess started outside the process registry");
    }

    // The rules catch what they are for, in small planted sources, and pass
    // what they are not for.
    void rulesCatchPlantedSources_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QStringList>("files");  // path, text, path, text…
        QTest::addColumn<QStringList>("found");
        const QString backupFile = QStringLiteral("src/backup/Run.cpp");
        // The harmless header on the first line shows that other includes pass and that the line
        // number is counted, not always 1.
        QTest::newRow("model header included in quotes")
            << "backup" << QStringList{backupFile, "#include \"BackupHost.h\"\n#include \"AppModel.h\"\n"}
            << QStringList{backupFile + ":2"};
        QTest::newRow("model header included in angle brackets")
            << "backup" << QStringList{backupFile, "#include <AppModel.h>\n"} << QStringList{backupFile + ":1"};
        // Here the quote follows an equals sign, not a bare directive, so includeLine() says no
        // and the text is blanked like any string.
        QTest::newRow("model header only named in a string or a comment")
            << "backup"
            << QStringList{backupFile, "// #include \"AppModel.h\"\nconst char *text = \"#include \\\"AppModel.h\\\"\";\n"}
            << QStringList{};
        const QString file = QStringLiteral("src/model/Tool.cpp");
        QTest::newRow("declared process started")
            << "process" << QStringList{file, "QProcess child;\nchild.start(program);\n"} << QStringList{file + ":2"};
        QTest::newRow("new process started")
            << "process" << QStringList{file, "auto *p = new QProcess(this);\np->start(program, arguments);\n"}
            << QStringList{file + ":2"};
        QTest::newRow("made process started")
            << "process" << QStringList{file, "auto p = std::make_unique<QProcess>();\np->start(program);\n"}
            << QStringList{file + ":2"};
        QTest::newRow("member declared in the header, started in the .cpp")
            << "process"
            << QStringList{QStringLiteral("src/model/Tool.h"), "class Tool {\n    QProcess *m_child = nullptr;\n};\n", file,
                           "void Tool::run()\n{\n    m_child->start(program);\n}\n"}
            << QStringList{file + ":3"};
        QTest::newRow("started through the registry")
            << "process"
            << QStringList{file, "auto *p = new QProcess(this);\nProcessRegistry::instance().start(p);\n"}
            << QStringList{};
        // Other.h has another stem, so its m_child is not looked for in Tool.cpp, where the name
        // is a timer.
        QTest::newRow("the same name in another class is not a process")
            << "process"
            << QStringList{QStringLiteral("src/model/Other.h"), "QProcess *m_child;\n", file,
                           "QTimer *m_child;\nm_child->start(10);\n"}
            << QStringList{};
    }

    void rulesCatchPlantedSources()
    {
        QFETCH(QString, rule);
        QFETCH(QStringList, files);
        QFETCH(QStringList, found);
        QList<Source> planted;
        for (qsizetype i = 0; i + 1 < files.size(); i += 2)
            planted.append({files.at(i), blank(files.at(i + 1), false), blank(files.at(i + 1), true)});
        // Pointers are taken only after `planted` is complete, since a further append could move
        // its elements.
        QList<const Source *> sources;
        for (const Source &source : std::as_const(planted))
            sources << &source;
        if (rule == QLatin1String("backup"))
            QCOMPARE(matches(sources, QRegularExpression(QLatin1String(backupReachesModel))), found);
        else
            QCOMPARE(processesStartedDirectly(sources), found);
    }

    // Logic links Qt Core only: no layer below the windows includes a header of
    // Qt GUI or Qt Widgets.
    void logicIncludesQtCoreOnly()
    {
        const QStringList guiFolders = QStringLiteral(NERAV_QT_GUI_INCLUDES).split(u'|', Qt::SkipEmptyParts);
        // Without these folders a header named without its module, such as <QWidget>, could not be
        // recognised and the rule would pass unnoticed.
        QVERIFY(!guiFolders.isEmpty());
        // Captures the name with or without its module: QtGui/QPixmap as well as QPixmap.
        static const QRegularExpression include(QStringLiteral("#\\s*include\\s*<((?:Qt\\w+/)?Q\\w+)>"));
        QStringList found;
        const QStringList logic{QStringLiteral("src/base"),   QStringLiteral("src/engine"), QStringLiteral("src/apps"),
                                QStringLiteral("src/device"), QStringLiteral("src/backup"), QStringLiteral("src/model")};
        for (const Source *source : sourcesUnder(logic)) {
            for (auto it = include.globalMatch(source->code); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                const QString header = match.captured(1);
                // A module prefix decides at once. A bare name belongs to the GUI side when a file
                // of that name exists in one of its include folders, so no list of classes has to
                // be kept here.
                const bool gui = header.startsWith(QLatin1String("QtGui/")) || header.startsWith(QLatin1String("QtWidgets/"))
                    || std::any_of(guiFolders.cbegin(), guiFolders.cend(), [&](const QString &folder) {
                           return QFileInfo::exists(QDir(folder).filePath(header));
                       });
                if (gui)
                    found << where(*source, match.capturedStart()) + QStringLiteral(" <") + header + u'>';
            }
        }
        reportNone(found, "a Qt GUI or Widgets header below the windows");
    }

    // Our template is translated first, then filled: L() never takes a text that
    // was filled in or put together, and an error, a status or a message is never
    // made from a filled text (it keeps its template and values apart).
    void textsAreTranslatedBeforeTheyAreFilled_data()
    {
        QTest::addColumn<QString>("call");
        // Each pattern in this table must end at the opening parenthesis, because the test takes
        // the last matched character as the start of the arguments.
        QTest::newRow("L") << "(?<![\\w:.>])L\\s*\\(";
        QTest::newRow("LExact") << "\\bLExact\\s*\\(";
        QTest::newRow("ADBError") << "\\bADBError\\s*\\(";
        QTest::newRow("Message::ours") << "\\bMessage::ours\\s*\\(";
        QTest::newRow("a message property") << "\\bset(?:Status|Error|ConnectionMessage|NameProgress)\\s*\\(";
    }

    void textsAreTranslatedBeforeTheyAreFilled()
    {
        QFETCH(QString, call);
        const QRegularExpression expression(call);
        QStringList found;
        for (const Source &source : std::as_const(m_sources)) {
            for (auto it = expression.globalMatch(source.code); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                // capturedEnd() is one past the match, so one less is the opening parenthesis that
                // argumentsAt() expects.
                const QString arguments = argumentsAt(source.code, match.capturedEnd() - 1);
                if (builtAtTopLevel(arguments))
                    found << where(source, match.capturedStart());
            }
        }
        reportNone(found, "a filled or joined text given to a call that takes our text as it is");
    }

    // Every literal text given to L(), LFill() or a message is a key of the
    // translation table: a copy that drifted would lose its translation unseen.
    void everyLiteralTextHasARow()
    {
        QSet<QString> keys;
        // Only the English side is kept, since that is the text the sources spell out.
        for (const auto &[english, chinese] : AppLanguage::table())
            keys.insert(english);
        // The first argument must be one whole QStringLiteral, followed by a comma or the closing
        // parenthesis. Within it a backslash takes the next character along, so an escaped quote
        // does not end the text.
        static const QRegularExpression call(QStringLiteral(
            "(?:(?<![\\w:.>])L|\\bLFill|\\bMessage::ours|\\bMessage::filled|\\bADBError)\\s*\\(\\s*QStringLiteral\\(\\s*\"((?:[^\"\\\\]|\\\\.)*)\"\\s*\\)\\s*[,)]"));
        QStringList found;
        for (const Source &source : std::as_const(m_sources)) {
            // Needs the view with its strings kept; in `code` the captured text would be blanks.
            for (auto it = call.globalMatch(source.literals); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                QString text = match.captured(1);
                // The file spells a line break as a backslash and an n, while the table's key
                // holds the real character, so escapes are undone before the lookup.
                text.replace(QStringLiteral("\\n"), QStringLiteral("\n")).replace(QStringLiteral("\\\""), QStringLiteral("\""));
                text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
                if (!keys.contains(text))
                    found << where(source, match.capturedStart()) + QStringLiteral(" \"") + text + u'"';
            }
        }
        reportNone(found, "a text without a row in the translation table");
    }
};

// Starts a QCoreApplication rather than a GUI one, so the test runs without a display.
QTEST_GUILESS_MAIN(StructureTest)
#include "tst_structure.moc"
