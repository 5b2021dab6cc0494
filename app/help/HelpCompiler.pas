{ Compiles a help project (.hhp) into a .chm file with Free Pascal's CHM writer:
    HelpCompiler PROJECT.hhp OUTPUT.chm
  chmcmd, the writer's own front end, stores the topic of each context number as the project
  folder's absolute path, which no viewer finds inside the file; here the topic is the page's name
  in the file, as the help viewers look it up. }
program HelpCompiler;

{$mode objfpc}{$H+}

uses
  Classes, SysUtils, chmfilewriter, chmwriter;

type
  TCompilation = class
    Project: TChmProject;
    Writer: TChmWriter;
    function PageData(const DataName: String; out PathInChm: String; out FileName: String;
      var Stream: TStream): Boolean;
    procedure AddContents(Sender: TObject);
  end;

function TCompilation.PageData(const DataName: String; out PathInChm: String; out FileName: String;
  var Stream: TStream): Boolean;
begin
  TMemoryStream(Stream).LoadFromFile(Project.ProjectDir + DataName);
  PathInChm := '/' + ExtractFilePath(DataName);
  FileName := ExtractFileName(DataName);
  Result := False;
end;

{ The table of contents goes in after the pages, as the viewers expect to find it. }
procedure TCompilation.AddContents(Sender: TObject);
var
  Contents: TMemoryStream;
begin
  if Project.TableOfContentsFileName = '' then
    Exit;
  Contents := TMemoryStream.Create;
  try
    Contents.LoadFromFile(Project.ProjectDir + Project.TableOfContentsFileName);
    Writer.AppendTOC(Contents);
  finally
    Contents.Free;
  end;
end;

var
  Compilation: TCompilation;
  Output: TFileStream;
  Node: TChmContextNode;
  I: Integer;
begin
  if ParamCount <> 2 then
  begin
    WriteLn(StdErr, 'usage: HelpCompiler PROJECT.hhp OUTPUT.chm');
    Halt(2);
  end;
  Compilation := TCompilation.Create;
  Compilation.Project := TChmProject.Create;
  Compilation.Project.LoadFromhhp(ParamStr(1), False);
  Output := TFileStream.Create(ParamStr(2), fmCreate);
  Compilation.Writer := TChmWriter.Create(Output, False);
  with Compilation.Writer do
  begin
    OnGetFileData := @Compilation.PageData;
    OnLastFile := @Compilation.AddContents;
    Title := Compilation.Project.Title;
    DefaultPage := Compilation.Project.DefaultPage;
    TocName := Compilation.Project.TableOfContentsFileName;
    LocaleID := Compilation.Project.LocaleID;
    FilesToCompress.AddStrings(Compilation.Project.Files);
    for I := 0 to Compilation.Project.Files.Count - 1 do
    begin
      Node := TChmContextNode(Compilation.Project.Files.Objects[I]);
      if Assigned(Node) and (Node.ContextNumber <> 0) then
        AddContext(Node.ContextNumber, Compilation.Project.Files[I]);
    end;
    Execute;
    Free;
  end;
  Output.Free;
  Compilation.Project.Free;
  Compilation.Free;
end.
